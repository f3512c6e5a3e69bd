// A chain test: a data folder of its own and a manual clock
// (support/data_folder_test.h), a signed-in session with chains switched on,
// and recording chain parts. The run thread starts in the fixture's own
// group, so a test knows which thread to wait for on the clock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/current_user.h"
#include "app/data_folder.h"
#include "app/logger.h"
#include "auth/auth_session.h"
#include "chains/chain_runner.h"
#include "chains/chain_runner_state.h"
#include "chains/chain_store.h"
#include "core/clock.h"
#include "core/rfc3339.h"
#include "core/thread_group.h"
#include "settings/store/settings_store.h"
#include "support/data_folder_test.h"

namespace quillon::chains::testing {

class ChainTest : public quillon::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    app::session_log_reset_for_testing();
    app::session_log_init();
    settings::settings_store_reset_for_testing();
    app::set_current_user_provider(auth::current_user_id);
    auth::auth_session_set({"user-1", "a@example.com", "token", "fp", core::format_rfc3339(clock_->utc_now())});
    set_chains_enabled(true);
    chains_connect(recording_parts());
    chains_store_reset();
  }
  void TearDown() override {
    (void)chain_request_abort("test end");
    finish();
    chains_connect({});
    chains_store_reset();
    auth::auth_session_clear();
    app::set_current_user_provider(nullptr);
    settings::settings_store_reset_for_testing();
    app::session_log_reset_for_testing();
    DataFolderTest::TearDown();
  }

  ChainParts recording_parts() {
    ChainParts p;
    p.command_layer_active = [this] { return layer_active_.load(); };
    p.indicator_show = [this] {
      record("show");
      return core::Status{};
    };
    p.indicator_hide = [this] { record("hide"); };
    p.emit_status = [this](const nlohmann::ordered_json& ev) {
      std::lock_guard g(mu_);
      events_.push_back(ev);
    };
    p.notes_play = [this](std::string_view n) { record("notes:" + std::string(n)); };
    p.pasteboard_keep = [this]() -> std::optional<std::function<void()>> {
      if (!pasteboard_readable_) return std::nullopt;
      return [this] { record("pasteboard-restored"); };
    };
    p.clipboard_set_text = [this](std::string_view t) -> core::Status {
      record("clipboard:" + std::string(t));
      return {};
    };
    p.paste_text = [this](std::string_view t, bool secret) {
      record(std::string(secret ? "paste-secret:" : "paste:") + std::string(t));
      return paste_ok_;
    };
    p.ocr_wait = [](std::string_view, uint64_t, uint32_t, bool, uint64_t) -> core::Result<ScreenMatch> {
      return ScreenMatch{100, 200, 40, 10};
    };
    p.pointer_click = [this](double x, double y, const std::string& kind) {
      record("click:" + kind + "@" + std::to_string(int(x)) + "," + std::to_string(int(y)));
    };
    p.quicklaunch_exists = [](const std::string& id) -> core::Result<bool> { return id == "known"; };
    p.workspace_exists = [](const std::string&) -> core::Result<bool> { return false; };
    p.monitor_profile_exists = [](const std::string&) -> core::Result<bool> { return core::err("store down"); };
    p.focus_profile_activate = [](const std::string& id) -> core::Status {
      return core::err("Focus profile not found: " + id);
    };
    p.spawn = [this](std::function<void()> body) -> core::Status {
      if (spawn_fails_) return core::err("Resource temporarily unavailable");
      return runs_.spawn([this, body = std::move(body)] {
        run_thread_.store(std::this_thread::get_id());
        body();
      });
    };
    return p;
  }

  void set_chains_enabled(bool on) {
    auto s = settings::settings_current();
    ASSERT_TRUE(s) << s.error();
    s->chainsEnabled = on;
    ASSERT_TRUE(settings::settings_commit(std::move(*s)));
  }

  void record(std::string what) {
    std::lock_guard g(mu_);
    calls_.push_back(std::move(what));
  }
  std::vector<std::string> calls() {
    std::lock_guard g(mu_);
    return calls_;
  }
  std::vector<nlohmann::ordered_json> events() {
    std::lock_guard g(mu_);
    return events_;
  }
  std::vector<std::string> states() {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e["state"].get<std::string>() + "@" + e["stepIndex"].dump());
    return out;
  }

  // Polls in real time (at most 5 s) until the condition holds.
  template <class F>
  static bool eventually(F&& f) {
    for (int i = 0; i < 5000; ++i) {
      if (f()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return f();
  }
  // The run thread sleeps on the clock (or the run has ended).
  bool run_sleeping() {
    return eventually([this] { return !chain_running().load() || clock_->sleeping(run_thread_.load()); });
  }
  void advance(std::chrono::milliseconds d) {
    ASSERT_TRUE(run_sleeping());
    clock_->advance(d);
  }
  bool run_ended() { return eventually([this] { return !chain_running().load() && runs_.idle(); }); }
  // Lets the run and every delayed indicator hide end.
  void finish() {
    for (int i = 0; i < 400 && !(runs_.idle() && chain_threads().idle()); ++i) {
      clock_->advance(std::chrono::milliseconds(100));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    runs_.wait_idle();
    chain_threads().wait_idle();
  }

  Chain chain(const std::string& id, std::vector<ChainStep> steps, const std::string& name = "c") {
    Chain c;
    c.id = id;
    c.name = name;
    c.steps = std::move(steps);
    auto stored = chain_store_upsert(c, "2025-01-01T00:00:00+00:00");
    EXPECT_TRUE(stored) << stored.error();
    return c;
  }

  using DataFolderTest::file;
  std::filesystem::path file() const { return file(kChainsFile); }
  std::string log() const { return quillon::testing::read_file(*app::session_log_path()); }

  core::ThreadGroup runs_{"test-chain-run"};
  std::atomic<std::thread::id> run_thread_{};
  std::atomic<bool> layer_active_{false};
  bool pasteboard_readable_ = true;
  bool paste_ok_ = true;
  bool spawn_fails_ = false;
  std::mutex mu_;
  std::vector<std::string> calls_;
  std::vector<nlohmann::ordered_json> events_;
};

}  // namespace quillon::chains::testing
