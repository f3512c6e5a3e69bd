// Autorun: sequences and device assignments, their tombstones, the runner on
// the manual clock (counted failures, aborts, chain steps, launch steps and
// the ledger) and the auto-logoff.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/current_user.h"
#include "app/logger.h"
#include "auth/account_hooks.h"
#include "auth/auth_session.h"
#include "autorun/autorun_commands.h"
#include "autorun/autorun_runner.h"
#include "autorun/autorun_store.h"
#include "chains/chain_runner.h"
#include "chains/chain_store.h"
#include "context/generated_context.h"
#include "core/clock.h"
#include "core/rfc3339.h"
#include "core/strict_json.h"
#include "core/thread_group.h"
#include "platform/host/app_folders.h"
#include "platform/host/apps.h"
#include "platform/host/open_tool.h"
#include "quicklaunch/quicklaunch_open.h"
#include "quicklaunch/quicklaunch_store.h"
#include "settings/store/settings_store.h"
#include "shell/app_handle.h"
#include "shell/builder.h"
#include "support/data_root.h"
#include "support/temp_dir.h"
#include "sync/tombstones.h"

namespace quillon::autorun {
namespace {

namespace fs = std::filesystem;
namespace host = platform::host;
using nlohmann::json;
using namespace std::chrono_literals;

class Autorun : public ::testing::Test {
 protected:
  void SetUp() override {
    data_root_.emplace(root_.path());
    fs::create_directories(root_.path() / "quillex");
    clock_ = std::make_shared<core::ManualClock>(core::WallTime{} + std::chrono::seconds(1'765'000'000));
    core::set_clock(clock_);
    app::session_log_reset_for_testing();
    app::session_log_init();
    settings::settings_store_reset_for_testing();
    app::set_current_user_provider(auth::current_user_id);
    auth::auth_session_set({"user-1", "a@example.com", "token", "fp", core::format_rfc3339(clock_->utc_now())});
    auto s = settings::settings_current();
    s->autorunEnabled = true;
    ASSERT_TRUE(settings::settings_commit(std::move(*s)));
    host::apps_reset();
    host::reset_open_tool();
    autorun_store_reset();
    autorun_ledger_reset();
    chains::chains_store_reset();
    quicklaunch::quicklaunch_store_reset();
    AutorunParts p;
    p.emit_status = [this](const nlohmann::ordered_json& ev) {
      std::lock_guard g(mu_);
      events_.push_back(ev);
    };
    p.notes_play = [this](std::string_view n) {
      std::lock_guard g(mu_);
      notes_.emplace_back(n);
    };
    p.monitor_profile_exists = [](const std::string&) -> core::Result<bool> { return false; };
    p.workspace_exists = [](const std::string&) -> core::Result<bool> { return false; };
    p.spawn = [this](std::function<void()> body) -> core::Status {
      return runs_.spawn([this, body = std::move(body)] {
        run_thread_.store(std::this_thread::get_id());
        body();
      });
    };
    autorun_connect(std::move(p));
  }
  void TearDown() override {
    autorun_request_abort("test end");
    for (int i = 0; i < 500 && !(runs_.idle() && quicklaunch::quicklaunch_indicator_threads().idle()); ++i) {
      clock_->advance(100ms);
      std::this_thread::sleep_for(1ms);
    }
    runs_.wait_idle();
    quicklaunch::quicklaunch_indicator_threads().wait_idle();
    autorun_connect({});
    autorun_store_reset();
    autorun_ledger_reset();
    chains::chains_store_reset();
    quicklaunch::quicklaunch_store_reset();
    host::reset_app_folders();
    host::reset_open_tool();
    host::apps_reset();
    auth::auth_session_clear();
    app::set_current_user_provider(nullptr);
    settings::settings_store_reset_for_testing();
    app::session_log_reset_for_testing();
    core::set_clock(nullptr);
    data_root_.reset();
  }

  static AutorunSequence seq(const std::string& text) {
    auto tree = core::parse_json(text, core::JsonForm::Text);
    auto s = autorun_sequence_read(*tree, core::JsonForm::Text);
    EXPECT_TRUE(s) << s.error().message;
    return s ? *s : AutorunSequence{};
  }
  std::string store(const std::string& text) {
    auto r = autorun_upsert_sequence(seq(text));
    EXPECT_TRUE(r) << r.error();
    return r ? (*r)["id"].get<std::string>() : "";
  }
  std::string log() const { return quillon::testing::read_file(*app::session_log_path()); }
  std::vector<nlohmann::ordered_json> events() {
    std::lock_guard g(mu_);
    return events_;
  }
  std::vector<std::string> notes() {
    std::lock_guard g(mu_);
    return notes_;
  }
  template <class F>
  static bool eventually(F&& f) {
    for (int i = 0; i < 5000; ++i) {
      if (f()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return f();
  }
  // Moves the clock on in steps while the run sleeps, until it ends.
  bool run_to_end(std::chrono::milliseconds step = 50ms) {
    for (int i = 0; i < 20000; ++i) {
      if (!autorun_running().load() && runs_.idle()) return true;
      if (clock_->sleeping(run_thread_.load())) clock_->advance(step);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
  bool run_sleeping() { return eventually([this] { return clock_->sleeping(run_thread_.load()); }); }

  quillon::testing::TempDir root_;

  std::optional<quillon::testing::TestDataRoot> data_root_;
  std::shared_ptr<core::ManualClock> clock_;
  core::ThreadGroup runs_{"test-autorun"};
  std::atomic<std::thread::id> run_thread_{};
  std::mutex mu_;
  std::vector<nlohmann::ordered_json> events_;
  std::vector<std::string> notes_;
};

// autorun.json with every kind of step, as the store writes it: read and
// written back, it is the same text.
constexpr char kEveryStepFile[] = R"json({
  "sequences": [
    {
      "id": "s1",
      "name": "Morning",
      "delayMs": 500,
      "steps": [
        {
          "type": "apply_monitor_profile",
          "profileId": "m1"
        },
        {
          "type": "apply_workspace",
          "profileId": "w1"
        },
        {
          "type": "launch_quicklaunch",
          "appId": "q1",
          "closeOnLogoff": "always"
        },
        {
          "type": "launch_app",
          "exePath": "/usr/bin/tool",
          "args": "--x \"y\"",
          "closeOnLogoff": "never"
        },
        {
          "type": "run_chain",
          "chainId": "c1"
        },
        {
          "type": "wait",
          "ms": 18446744073709551615
        }
      ],
      "createdAt": "2026-01-02T03:04:05Z",
      "updatedAt": "2026-01-02T03:04:06Z"
    },
    {
      "id": "s2",
      "name": "",
      "delayMs": 2000,
      "steps": [],
      "createdAt": "",
      "updatedAt": ""
    }
  ],
  "assignments": [
    {
      "id": "fp1",
      "deviceLabel": "Desk",
      "sequenceId": "s1",
      "updatedAt": "2026-01-02T03:04:07Z"
    }
  ],
  "ownerId": "u1"
})json";

TEST(AutorunFile, EveryKindOfStepReadsAndIsWrittenBackAsItWas) {
  auto data = autorun_data_from_text(kEveryStepFile);
  ASSERT_TRUE(data) << data.error();
  ASSERT_EQ(data->sequences.size(), 2u);
  EXPECT_EQ(data->sequences[0].steps,
            (std::vector<AutorunStep>{ApplyMonitorProfile{"m1"}, ApplyWorkspace{"w1"},
                                      LaunchQuicklaunch{"q1", CloseOnLogoff::Always},
                                      LaunchApp{"/usr/bin/tool", "--x \"y\"", CloseOnLogoff::Never}, RunChain{"c1"},
                                      Wait{UINT64_MAX}}));
  EXPECT_EQ(autorun_data_to_pretty_json(*data), kEveryStepFile);
}

TEST(AutorunFile, AStepWithoutAKindThisBuildReadsRefusesTheSequence) {
  const struct {
    const char* step;
    const char* error;
  } cases[] = {
      {R"({"type":"jump"})",
       "unknown variant `jump`, expected one of `apply_monitor_profile`, `apply_workspace`, `launch_quicklaunch`, "
       "`launch_app`, `run_chain`, `wait`"},
      {R"({"ms":1})", "missing field `type`"},
      {R"({"type":"wait","type":"wait","ms":1})", "duplicate field `type`"},
      {R"({"type":7})", "invalid type: integer `7`, expected variant identifier"},
      {R"("wait")", "invalid type: string \"wait\", expected internally tagged enum AutorunStep"},
      {R"({"type":"wait"})", "missing field `ms`"},
      {R"({"type":"launch_app","exePath":"/x","closeOnLogoff":"sometimes"})",
       "unknown variant `sometimes`, expected one of `launched`, `always`, `never`"},
  };
  for (const auto& c : cases) {
    auto tree = core::parse_json(std::string(R"({"id":"s","steps":[)") + c.step + "]}", core::JsonForm::Text);
    ASSERT_TRUE(tree) << c.step;
    auto r = autorun_sequence_read(*tree, core::JsonForm::Text);
    ASSERT_FALSE(r) << c.step;
    EXPECT_EQ(r.error().message, c.error) << c.step;
  }
}

TEST_F(Autorun, SequencesTakeTheirDefaultsAndKeepTheirFirstStoreTime) {
  auto r = autorun_upsert_sequence(seq(R"({"id":"  ","steps":[{"type":"launch_app","exePath":"/x"}]})"));
  ASSERT_TRUE(r) << r.error();
  const std::string id = (*r)["id"];
  EXPECT_EQ(id.size(), 36u);  // a new UUID for a blank id
  EXPECT_EQ((*r)["delayMs"], 2000);
  EXPECT_EQ((*r)["steps"][0].dump(), R"({"type":"launch_app","exePath":"/x","args":"","closeOnLogoff":"launched"})");
  const std::string created = (*r)["createdAt"];
  clock_->advance(5s);
  auto again = autorun_upsert_sequence(seq(R"({"id":")" + id + R"(","createdAt":"1999-01-01T00:00:00+00:00"})"));
  EXPECT_EQ((*again)["createdAt"], created);
  EXPECT_NE((*again)["updatedAt"], created);

  auto tree = core::parse_json(R"({"id":"a","steps":[{"type":"launch"}]})", core::JsonForm::Text);
  EXPECT_FALSE(autorun_sequence_read(*tree, core::JsonForm::Text));
  tree = core::parse_json(R"({"id":"a","steps":[{"type":"wait","ms":1,"x":1},{"type":"launch_app","exePath":"/x","closeOnLogoff":"sometimes"}]})",
                          core::JsonForm::Text);
  EXPECT_FALSE(autorun_sequence_read(*tree, core::JsonForm::Text));
}

TEST_F(Autorun, DeletingASequenceAssignedToTwoDevicesLeavesThreeTombstones) {
  const std::string id = store(R"({"id":"s1","name":"S"})");
  ASSERT_TRUE(autorun_set_device_assignment(id));
  ASSERT_TRUE(autorun_store_change([](AutorunData& d) {
    d.assignments.push_back({"other-device", "Other", "s1", "t"});
    return true;
  }));
  ASSERT_TRUE(autorun_set_device_assignment(id));  // again: still one for this device
  EXPECT_EQ(autorun_snapshot().assignments.size(), 2u);
  EXPECT_EQ(autorun_delete_sequence("nope").error(), "Autorun sequence not found: nope");
  ASSERT_TRUE(autorun_delete_sequence(id));
  std::vector<std::string> ids;
  for (const auto& t : sync::load_tombstones()) ids.push_back(t.id + "/" + t.fileType);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"fp/Autorun", "other-device/Autorun", "s1/Autorun"}));
  const auto before = quillon::testing::read_file(root_.path() / "quillex" / kAutorunFile);
  ASSERT_TRUE(autorun_clear_device_assignment("nobody"));
  EXPECT_EQ(quillon::testing::read_file(root_.path() / "quillex" / kAutorunFile), before);
}

TEST_F(Autorun, FailedStepsAreCountedAndTheRunGoesOn) {
  const std::string id = store(R"({"id":"s","name":"S","steps":[
      {"type":"apply_monitor_profile","profileId":"m"},{"type":"wait","ms":10},
      {"type":"launch_app","exePath":"   "}]})");
  autorun_run_now(id);
  ASSERT_TRUE(run_to_end());
  auto ev = events();
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[3]["state"], "done");
  EXPECT_EQ(ev[3]["stepIndex"], 3);
  EXPECT_EQ(ev[3]["errors"], 2);
  std::vector<std::string> keys;
  for (const auto& [k, v] : ev[3].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"sequenceId", "name", "state", "stepIndex", "totalSteps", "stepLabel", "errors",
                                            "message"}));
  EXPECT_EQ(notes(), std::vector<std::string>{"cd"});
  EXPECT_NE(log().find("step 3/3 failed: LaunchApp(   ) — launch: empty exe path"), std::string::npos);
  EXPECT_NE(log().find("delay 0ms"), std::string::npos);  // run now skips the delay
}

TEST_F(Autorun, AnAbortInTheLastStepStillEndsDone) {
  const std::string two = store(R"({"id":"two","steps":[{"type":"wait","ms":5000},{"type":"wait","ms":5000}]})");
  const std::string one = store(R"({"id":"one","steps":[{"type":"wait","ms":5000}]})");
  autorun_run_now(two);
  ASSERT_TRUE(run_sleeping());
  autorun_request_abort("test");
  ASSERT_TRUE(run_to_end());
  auto ev = events();
  EXPECT_EQ(ev.back()["state"], "aborted");
  EXPECT_EQ(ev.back()["stepIndex"], 1);
  EXPECT_EQ(ev.back()["errors"], 1);

  { std::lock_guard g(mu_); events_.clear(); notes_.clear(); }
  autorun_run_now(one);
  ASSERT_TRUE(run_sleeping());
  autorun_request_abort("test");
  ASSERT_TRUE(run_to_end());
  ev = events();
  EXPECT_EQ(ev.back()["state"], "done");
  EXPECT_EQ(ev.back()["errors"], 1);
  EXPECT_EQ(notes(), std::vector<std::string>{"cd"});
}

// The account's sign-out stops a sequence still waiting out its start delay
// at once, and returns once the run has ended: nothing of it runs later.
TEST_F(Autorun, AStopEndsARunInItsStartDelayAtOnce) {
  const std::string id = store(R"({"id":"s","delayMs":2500,"steps":[{"type":"wait","ms":10}]})");
  EXPECT_TRUE(autorun_stop("nothing runs"));
  autorun_start(id, false, "login");
  ASSERT_TRUE(run_sleeping());
  const auto before = clock_->now();
  EXPECT_TRUE(autorun_stop("test sign-out"));
  EXPECT_FALSE(autorun_running().load());
  EXPECT_EQ(clock_->now(), before) << "no time had to pass";
  EXPECT_EQ(events().back()["state"], "aborted");
  EXPECT_NE(log().find("run aborted during start delay"), std::string::npos);
}

// The login run armed by a sign-in starts at the first clean sync pass, only
// for a recently verified session once the application exists; every pass
// that looks takes the mark.
TEST_F(Autorun, TheLoginRunNeedsAVerifiedSessionAndTheApplication) {
  const std::string id = store(R"({"id":"s","steps":[{"type":"wait","ms":10}]})");
  ASSERT_TRUE(autorun_set_device_assignment(id));
  ASSERT_FALSE(shell::global_app_handle().is_set());
  auto& pending = auth::autorun_login_pending();

  pending.store(true);
  autorun_after_clean_sync();
  EXPECT_FALSE(pending.load());
  EXPECT_FALSE(autorun_running().load());
  EXPECT_NE(log().find("[autorun] login run skipped: app handle not ready"), std::string::npos) << log();

  static shell::App* app = [] {
    unsetenv("DISPLAY");
    shell::Builder b;
    auto built = b.build(context::generated_context_build());
    return built ? built->release() : nullptr;
  }();
  ASSERT_NE(app, nullptr);
  ASSERT_TRUE(shell::global_app_handle().set(app));

  // A session last verified eight days ago is not signed in for this.
  auth::auth_session_set({"user-1", "a@example.com", "token", "fp",
                          core::format_rfc3339(clock_->utc_now() - std::chrono::hours(24 * 8))});
  pending.store(true);
  autorun_after_clean_sync();
  EXPECT_FALSE(pending.load());
  EXPECT_FALSE(autorun_running().load());

  auth::auth_session_set({"user-1", "a@example.com", "token", "fp", core::format_rfc3339(clock_->utc_now())});
  autorun_after_clean_sync();  // not armed: nothing
  EXPECT_FALSE(autorun_running().load());
  pending.store(true);
  autorun_after_clean_sync();
  EXPECT_TRUE(autorun_running().load());
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(events().back()["state"], "done");
}

TEST_F(Autorun, AChainThatNeverStartsFailsItsStepAfterTwoSeconds) {
  const std::string id = store(R"({"id":"s","steps":[{"type":"run_chain","chainId":"ghost"}]})");
  const auto start = clock_->now();
  autorun_run_now(id);
  ASSERT_TRUE(run_to_end());
  EXPECT_GE(clock_->now() - start, 2000ms);
  EXPECT_LT(clock_->now() - start, 2200ms);
  EXPECT_NE(log().find("RunChain(ghost) — RunChain: chain did not start (disabled, empty, or refused)"),
            std::string::npos);
}

TEST_F(Autorun, TwoAlwaysLaunchesOfARunningAppLeaveOneLedgerEntry) {
  const auto apps = root_.path() / "Applications";
  fs::create_directories(apps / "Mail.app");
  fs::create_directories(apps / "Chat.app");
  host::AppLaunch mail("app.mail", "Mail", "", true);
  mail.bundle_path = (apps / "Mail.app").string();
  host::AppLaunch chat("app.chat", "Chat", "", true);
  chat.bundle_path = (apps / "Chat.app").string();
  ASSERT_TRUE(host::apps_launch(mail));
  ASSERT_TRUE(host::apps_launch(chat));
  const std::string id = store(R"({"id":"s","steps":[
      {"type":"launch_app","exePath":")" + mail.bundle_path + R"(","closeOnLogoff":"always"},
      {"type":"launch_app","exePath":")" + chat.bundle_path + R"(","closeOnLogoff":"always"},
      {"type":"launch_app","exePath":")" + chat.bundle_path + R"(","closeOnLogoff":"launched"}]})");
  autorun_run_now(id);
  ASSERT_TRUE(run_to_end());
  auto ledger = autorun_ledger_load();
  ASSERT_EQ(ledger.entries.size(), 1u);
  EXPECT_EQ(ledger.entries[0].name, "Chat.app");
  EXPECT_FALSE(ledger.entries[0].freshlyLaunched);
  EXPECT_NE(log().find("focused existing: 'Chat.app' (Chat.app)"), std::string::npos);

  autorun_close_now();
  EXPECT_NE(log().find("autologoff (close-now): 1 ledger entries, force_kill_secs=5"), std::string::npos);
  EXPECT_NE(log().find(") already gone or reused — skipped"), std::string::npos);
  EXPECT_FALSE(fs::exists(root_.path() / "quillex" / kLedgerFile));
}

TEST_F(Autorun, RunNowRefusalsAreLogged) {
  autorun_run_now(std::nullopt);
  EXPECT_NE(log().find("run-now run skipped: no setup assigned to this device"), std::string::npos);
  auto s = settings::settings_current();
  s->autorunEnabled = false;
  ASSERT_TRUE(settings::settings_commit(std::move(*s)));
  autorun_run_now(std::string("x"));
  EXPECT_NE(log().find("run-now run skipped: autorun disabled"), std::string::npos);
  EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace quillon::autorun
