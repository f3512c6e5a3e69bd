// Parts for a PrettifyState under test: settings the test sets, a sign-in it
// switches, and a record of every pop, cue, warm-up, overlay call and event,
// in order. Threads are real and tracked, so a test can wait for them.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/thread_group.h"
#include "prettify/prettify_state.h"

namespace quillon::prettify {

class FakeParts {
 public:
  FakeParts() {
    settings_ = std::make_shared<settings::Settings>();
    settings_->textEditorEnabled = true;
  }
  ~FakeParts() { threads_.wait_idle(); }

  PrettifyParts parts() {
    PrettifyParts p;
    p.session_verified = [this] { return signed_in.load(); };
    p.settings = [this]() -> core::Result<std::shared_ptr<const settings::Settings>> {
      std::lock_guard g(mu_);
      if (settings_unreadable) return core::err("settings unreadable");
      return std::shared_ptr<const settings::Settings>(std::make_shared<settings::Settings>(*settings_));
    };
    p.app_available = [] { return true; };
    p.toast = [this](Toast t) { note(t == Toast::NoBox ? "toast:no-box" : "toast:failed"); };
    p.dim_pop = [this](const std::string& label) { note("pop:" + label); };
    p.cue = [this] { note("cue"); };
    p.warmup_spawn = [this] { note("warmup"); };
    p.highlights_reset = [this] { note("highlights-reset"); };
    p.release_modifiers = [this] { note("release-modifiers"); };
    p.overlay_ensure_ready = [this]() -> core::Status {
      if (overlay_fails) return core::err("window table refused");
      return {};
    };
    p.overlay_show = [this] { note("overlay-show"); };
    p.overlay_focus = [this] { note("overlay-focus"); };
    p.overlay_hide = [this] { note("overlay-hide"); };
    p.overlay_emit = [this](const std::string& event, const nlohmann::json& payload) {
      note(event + " " + payload.dump());
      if (on_emit) on_emit(event, payload);
    };
    p.spawn = [this](std::function<void()> fn) { return threads_.spawn(std::move(fn)); };
    return p;
  }

  void set(const std::function<void(settings::Settings&)>& change) {
    std::lock_guard g(mu_);
    change(*settings_);
  }
  std::vector<std::string> calls() {
    std::lock_guard g(mu_);
    return calls_;
  }
  bool called(const std::string& c) {
    for (const auto& x : calls())
      if (x == c) return true;
    return false;
  }
  void clear() {
    std::lock_guard g(mu_);
    calls_.clear();
  }
  core::ThreadGroup& threads() { return threads_; }

  std::atomic<bool> signed_in{true};
  bool settings_unreadable = false;
  bool overlay_fails = false;
  // Called on every event sent to the overlay (the page's answers).
  std::function<void(const std::string&, const nlohmann::json&)> on_emit;

 private:
  void note(std::string s) {
    std::lock_guard g(mu_);
    calls_.push_back(std::move(s));
  }
  std::mutex mu_;
  std::shared_ptr<settings::Settings> settings_;
  std::vector<std::string> calls_;
  core::ThreadGroup threads_{"prettify-test"};
};

}  // namespace quillon::prettify
