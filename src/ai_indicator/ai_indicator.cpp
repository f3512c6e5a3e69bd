#include "ai_indicator/ai_indicator.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "core/thread_group.h"
#include "cursor_follower/cursor_follower.h"
#include "platform/macos/panels/overlay_panels.h"
#include "shell/app_handle.h"
#include "shell/windows.h"
#include "windows/window_access.h"
#include "windows/windows_parts.h"

namespace quillon::ai_indicator {

namespace {

constexpr const char* kTarget = "ai-indicator";

struct Active {
  uint64_t token;
  Tint tint;
};

struct IndicatorState {
  std::mutex mu;
  std::vector<Active> active;
  uint64_t last_token = 0;
  uint64_t generation = 0;
  Tint tint = Tint::Prettify;
  State state = State::Hidden;
  bool shown = false;
};

IndicatorState& st() {
  static auto* s = new IndicatorState();  // never destroyed: a hide thread may run at exit
  return *s;
}

std::mutex& window_mu() {
  static std::mutex m;
  return m;
}
std::shared_ptr<const IndicatorWindow>& window_slot() {
  static auto* w = new std::shared_ptr<const IndicatorWindow>();
  return *w;
}

std::shared_ptr<const IndicatorWindow> window() {
  std::lock_guard g(window_mu());
  if (!window_slot()) window_slot() = std::make_shared<const IndicatorWindow>(shell_indicator_window());
  return window_slot();
}

void ai_indicator_show(std::shared_ptr<const IndicatorWindow> w, uint64_t generation, core::SteadyTime requested);
void ai_indicator_hide_after(std::shared_ptr<const IndicatorWindow> w, std::chrono::milliseconds delay,
                             uint64_t generation);

// Under the lock: hides at once (when the hide thread cannot start, the window
// must not stay up).
void hide_now_locked(const IndicatorWindow& w, IndicatorState& s) {
  ++s.generation;
  bool was_shown = s.shown;
  s.shown = false;
  if (was_shown) w.hide();
}

void ai_indicator_show(std::shared_ptr<const IndicatorWindow> w, uint64_t generation, core::SteadyTime requested) {
  const bool cold = w->missing();
  if (auto ready = w->ensure_ready(); !ready) {
    app::session_log_line(app::LogLevel::Warn, kTarget, "window unavailable: " + ready.error());
    return;
  }
  auto& s = st();
  std::lock_guard g(s.mu);
  if (s.generation != generation || s.state == State::Hidden) return;
  w->emit(s.state, s.tint);
  w->show();
  s.shown = true;
  w->shown_note(cold, requested);
}

void ai_indicator_hide_after(std::shared_ptr<const IndicatorWindow> w, std::chrono::milliseconds delay,
                             uint64_t generation) {
  core::clock().sleep_for(delay);
  auto& s = st();
  std::lock_guard g(s.mu);
  if (s.generation != generation) return;
  hide_now_locked(*w, s);
}

core::Status spawn(const IndicatorWindow& w, std::function<void()> fn) {
  if (w.spawn) return w.spawn(std::move(fn));
  return ai_indicator_threads().spawn(std::move(fn));
}

}  // namespace

const char* tint_name(Tint t) {
  switch (t) {
    case Tint::Ocr:
      return "ocr";
    case Tint::Grammarify:
      return "grammarify";
    case Tint::Prettify:
      break;
  }
  return "prettify";
}

const char* state_name(State s) {
  switch (s) {
    case State::Running:
      return "running";
    case State::Done:
      return "done";
    case State::Failed:
      return "failed";
    case State::Hidden:
      break;
  }
  return "hidden";
}

IndicatorWindow shell_indicator_window() {
  namespace mac = platform::macos;
  IndicatorWindow w;
  w.available = [] {
    shell::App* const* app = shell::global_app_handle().get();
    return app && *app;
  };
  w.missing = [] { return cursor_follower::webview_window_missing(kLabel); };
  w.ensure_ready = []() -> core::Status {
    shell::App* const* app = shell::global_app_handle().get();
    if (!app || !*app) return core::err("the application is not ready");
    auto r = windows::window_ensure_ready(**app, kLabel);
    if (!r) return core::err(r.error());
    return {};
  };
  w.show = [] {
    cursor_follower::cursor_follower_track(kLabel, kFollowerYOffset, kFollowerWidth, kFollowerHeight, kFollowerOrder,
                                           false);
    if (auto win = shell::window_find(kLabel)) mac::overlay_panel_show(mac::PanelTarget{win->label(), win->native()});
  };
  w.hide = [] {
    cursor_follower::cursor_follower_untrack(kLabel);
    if (auto win = shell::window_find(kLabel)) mac::overlay_panel_hide(mac::PanelTarget{win->label(), win->native()});
  };
  w.emit = [](State state, Tint tint) {
    auto sink = windows::windows_parts().page_events;
    if (!sink) return;
    nlohmann::ordered_json payload;
    payload["state"] = state_name(state);
    payload["tint"] = tint_name(tint);
    sink(std::string(kLabel), kStateEvent, payload);
  };
  w.shown_note = [](bool cold, core::SteadyTime requested) {
    cursor_follower::log_indicator_shown(kLabel, cold, requested);
  };
  return w;
}

void ai_indicator_connect(std::optional<IndicatorWindow> w) {
  std::lock_guard g(window_mu());
  window_slot() = w ? std::make_shared<const IndicatorWindow>(std::move(*w)) : nullptr;
}

AiIndicatorGuard::~AiIndicatorGuard() {
  if (!finished_) ai_indicator_finish(token_, State::Failed);
}

void AiIndicatorGuard::done() {
  if (finished_) return;
  finished_ = true;
  ai_indicator_finish(token_, State::Done);
}

std::optional<AiIndicatorGuard> ai_indicator_begin(Tint tint) {
  auto w = window();
  if (!w->available()) return std::nullopt;
  const auto requested = core::clock().now();
  auto& s = st();
  std::lock_guard g(s.mu);
  const uint64_t token = ++s.last_token;
  const bool new_spell = s.active.empty();
  s.active.push_back({token, tint});
  s.tint = tint;
  s.state = State::Running;
  if (new_spell) {
    const uint64_t gen = ++s.generation;
    if (s.shown) {
      w->emit(s.state, s.tint);
    } else {
      auto started = spawn(*w, [w, gen, requested] { ai_indicator_show(w, gen, requested); });
      if (!started)
        app::session_log_line(app::LogLevel::Error, kTarget, "show thread failed to start: " + started.error());
    }
  } else if (s.shown) {
    w->emit(s.state, s.tint);
  }
  return AiIndicatorGuard(token);
}

void ai_indicator_finish(uint64_t token, State outcome) {
  auto w = window();
  auto& s = st();
  std::unique_lock lk(s.mu);
  auto it = std::find_if(s.active.begin(), s.active.end(), [&](const Active& a) { return a.token == token; });
  if (it == s.active.end()) return;
  const Tint removed = it->tint;
  s.active.erase(it);
  if (!s.active.empty()) {
    const Tint newest = s.active.back().tint;
    if (newest != s.tint) {
      s.tint = newest;
      if (s.shown) w->emit(s.state, s.tint);
    }
    return;
  }
  s.tint = removed;
  s.state = outcome;
  if (s.shown) w->emit(s.state, s.tint);
  const uint64_t gen = s.generation;
  const auto delay = outcome == State::Done ? kHideAfterDone : kHideAfterFailed;
  lk.unlock();
  auto started = spawn(*w, [w, delay, gen] { ai_indicator_hide_after(w, delay, gen); });
  if (!started) {
    app::session_log_line(app::LogLevel::Error, kTarget, "hide thread failed to start: " + started.error());
    lk.lock();
    if (s.generation == gen) hide_now_locked(*w, s);
  }
}

Snapshot ai_indicator_snapshot() {
  auto& s = st();
  std::lock_guard g(s.mu);
  Snapshot out;
  for (const auto& a : s.active) out.active.push_back(a.token);
  out.generation = s.generation;
  out.tint = s.tint;
  out.state = s.state;
  out.shown = s.shown;
  return out;
}

void ai_indicator_wait_idle() { ai_indicator_threads().wait_idle(); }

core::ThreadGroup& ai_indicator_threads() {
  static auto* g = new core::ThreadGroup("ai-indicator");  // never destroyed: a hide may run at exit
  return *g;
}

void ai_indicator_reset_for_testing() {
  auto& s = st();
  std::lock_guard g(s.mu);
  s.active.clear();
  ++s.generation;
  s.state = State::Hidden;
  s.tint = Tint::Prettify;
  s.shown = false;
}

}  // namespace quillon::ai_indicator
