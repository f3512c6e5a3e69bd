// Check-ins on a manual clock: the countdown tooltip, the prompt, answers
// given before it, a stop while it waits, and the log file.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

#include "accountability/accountability_log.h"
#include "accountability/accountability_timer.h"
#include "app/logger.h"
#include "core/clock.h"
#include "core/thread_group.h"
#include "settings/store/settings_store.h"
#include "support/console_capture.h"
#include "support/forwarding_env.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::accountability {
namespace {

using nlohmann::json;

template <class P>
bool eventually(P done) {
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

class CheckIns : public ::testing::Test {
 protected:
  void SetUp() override {
    data_root_.emplace(root_.path());
    std::filesystem::create_directories(root_.path() / "quillex");
    clock_ = std::make_shared<core::ManualClock>();
    core::set_clock(clock_);
    app::session_log_reset_for_testing();
    settings::settings_store_reset_for_testing();
    AccountabilityParts p;
    p.prompt_show = [this](uint32_t interval) { record("prompt " + std::to_string(interval)); };
    p.prompt_hide = [this] { record("hide"); };
    p.tooltip_set = [this](const std::optional<std::string>& text) { record(text ? *text : "idle"); };
    accountability_connect(std::move(p));
  }
  void TearDown() override {
    accountability_timer_stop();
    for (int i = 0; i < 200 && !accountability_threads().idle(); ++i) {
      clock_->advance(kTick);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    accountability_threads().wait_idle();
    accountability_connect({});
    settings::settings_store_reset_for_testing();
    app::session_log_reset_for_testing();
    core::set_clock(nullptr);
    data_root_.reset();
  }
  void record(const std::string& what) {
    std::lock_guard g(mu_);
    seen_.push_back(what);
  }
  std::vector<std::string> seen() {
    std::lock_guard g(mu_);
    return seen_;
  }
  size_t count() { return seen().size(); }
  void countdown(bool on) {
    auto s = *settings::settings_current();
    s.accountabilityCheckTrayCountdown = on;
    ASSERT_TRUE(settings::settings_commit(s));
  }
  // One 10-second tick, once the timer thread sleeps; waits for `seen` to grow to n.
  void tick_until(size_t n) {
    ASSERT_TRUE(clock_->await_waiters(1));
    clock_->advance(kTick);
    ASSERT_TRUE(eventually([&] { return count() >= n; })) << count();
  }
  std::filesystem::path log_file() const { return root_.path() / "quillex" / kLogFile; }

  quillon::testing::TempDir root_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
  std::shared_ptr<core::ManualClock> clock_;
  std::mutex mu_;
  std::vector<std::string> seen_;
};

TEST_F(CheckIns, AnIntervalOfZeroStartsNothingAndPrintsNothing) {
  quillon::testing::ConsoleCapture console;
  ASSERT_TRUE(accountability_timer_start(0));
  EXPECT_TRUE(accountability_threads().idle());
  EXPECT_EQ(console.out(), "");
}

TEST_F(CheckIns, TheTooltipCountsDownInWholeMinutesRoundedUp) {
  std::pair<uint64_t, std::string> cases[] = {{1790, "30"}, {1800, "30"}, {61, "2"}, {60, "1"}, {1, "1"}, {0, "0"}};
  for (const auto& [left, minutes] : cases)
    EXPECT_EQ(countdown_tooltip(left), "Zorva Quillon — Check in " + minutes + "min");

  countdown(true);
  ASSERT_TRUE(accountability_timer_start(30));
  tick_until(1);
  EXPECT_EQ(seen(), std::vector<std::string>{"Zorva Quillon — Check in 30min"});
}

// An answer with no prompt waiting is refused out loud: answered as a
// success, it would be dropped and never reach the log.
TEST_F(CheckIns, AnAnswerBeforeThePromptIsRefusedAndThePromptsAnswerIsLogged) {
  countdown(true);
  EXPECT_EQ(accountability_submit_response("no timer").error(), kNoPromptWaiting);
  ASSERT_TRUE(accountability_timer_start(1));
  EXPECT_EQ(accountability_submit_response("too early").error(), kNoPromptWaiting);
  accountability_timer_stop();
  ASSERT_TRUE(eventually([&] {
    clock_->advance(kTick);
    return accountability_threads().idle();
  }));
  seen_.clear();
  ASSERT_TRUE(accountability_timer_start(1));
  for (size_t i = 1; i <= 5; ++i) tick_until(i);
  tick_until(7);  // the last tick's tooltip, then the prompt
  EXPECT_EQ(seen()[5], "Zorva Quillon — Check in 0min");
  EXPECT_EQ(seen()[6], "prompt 1");
  ASSERT_TRUE(accountability_submit_response("Programando"));
  ASSERT_TRUE(eventually([&] { return count() >= 8; }));
  EXPECT_EQ(seen()[7], "hide");
  EXPECT_EQ(accountability_submit_response("after").error(), kNoPromptWaiting) << "the prompt has its answer";

  auto log = accountability_get_log();
  ASSERT_TRUE(log) << log.error();
  ASSERT_EQ(log->size(), 1u);
  EXPECT_EQ((*log)[0]["response"], "Programando");
  EXPECT_EQ((*log)[0]["interval_mins"], 1);
  std::vector<std::string> keys;
  for (auto& [k, v] : (*log)[0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "timestamp", "interval_mins", "response"}));
}

TEST_F(CheckIns, AStopWhileThePromptWaitsHidesItAndEndsTheThread) {
  ASSERT_TRUE(accountability_timer_start(1));
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(clock_->await_waiters(1));
    clock_->advance(kTick);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(eventually([&] { return count() >= 1; }));
  EXPECT_EQ(seen(), std::vector<std::string>{"prompt 1"});
  accountability_timer_stop();
  ASSERT_TRUE(eventually([&] {
    clock_->advance(kAnswerPoll);
    return accountability_threads().idle();
  }));
  auto s = seen();
  EXPECT_EQ(std::count(s.begin(), s.end(), "hide"), 2) << "the stop and the waiting thread hide it";
  EXPECT_EQ(std::count(s.begin(), s.end(), "idle"), 1);
  EXPECT_FALSE(std::filesystem::exists(log_file()));
}

// Holds the log's write (its rename into place) until released.
class HeldLogWrite final : public quillon::testing::ForwardingEnv {
 public:
  explicit HeldLogWrite(std::filesystem::path log) : log_(std::move(log)) {}
  core::Status rename(const core::Path& from, const core::Path& to) override {
    if (to == log_) {
      std::unique_lock lk(mu_);
      held_ = true;
      cv_.notify_all();
      cv_.wait(lk, [&] { return released_; });
    }
    return ForwardingEnv::rename(from, to);
  }
  bool held() {
    std::lock_guard g(mu_);
    return held_;
  }
  void release() {
    std::lock_guard g(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::filesystem::path log_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool held_ = false, released_ = false;
};

// The account's end waits for an answer being written, which goes into that
// account's log; an answer given after the end goes into no log.
TEST_F(CheckIns, TheAccountsEndWaitsForItsAnswerAndTakesNoLaterOne) {
  auto env = std::make_shared<HeldLogWrite>(log_file());
  core::ScopedEnv scoped(env);
  auto prompt = [&](size_t prompts) {
    for (int i = 0; i < 200; ++i) {
      auto s = seen();
      if (static_cast<size_t>(std::count(s.begin(), s.end(), "prompt 1")) >= prompts) return true;
      if (clock_->waiters() > 0) clock_->advance(kTick);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  ASSERT_TRUE(accountability_timer_start(1));
  ASSERT_TRUE(prompt(1));
  ASSERT_TRUE(accountability_submit_response("Before the switch"));
  ASSERT_TRUE(eventually([&] { return env->held(); }));

  std::atomic<bool> ended{false};
  std::thread end([&] {
    accountability_account_end();
    ended = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(ended.load()) << "the end did not wait for the answer being written";
  env->release();
  end.join();
  auto log = accountability_get_log();
  ASSERT_TRUE(log) << log.error();
  ASSERT_EQ(log->size(), 1u);
  EXPECT_EQ((*log)[0]["response"], "Before the switch");

  // The timer of the ended account shows its next prompt, but its answer is not saved.
  quillon::testing::ConsoleCapture console;
  ASSERT_TRUE(prompt(2));
  ASSERT_TRUE(accountability_submit_response("After the switch"));
  ASSERT_TRUE(eventually([&] { return accountability_threads().idle(); }));
  EXPECT_NE(console.out().find("the account ended, answer not saved"), std::string::npos) << console.out();
  log = accountability_get_log();
  ASSERT_TRUE(log) << log.error();
  EXPECT_EQ(log->size(), 1u);
}

TEST_F(CheckIns, AnUnreadableLogIsSetAsideAndTheLogStartsAgain) {
  quillon::testing::write_file(log_file(), "{\"entries\": [{\"id\": 1}]}");
  auto log = accountability_get_log();
  ASSERT_TRUE(log) << log.error();
  EXPECT_TRUE(log->empty());
  bool aside = false;
  for (auto& e : std::filesystem::directory_iterator(log_file().parent_path()))
    aside |= e.path().filename().string().starts_with(std::string(kLogFile) + ".invalid-");
  EXPECT_TRUE(aside);

  ASSERT_TRUE(accountability_log_append(5, "Anki"));
  EXPECT_EQ(accountability_get_log()->size(), 1u);
  ASSERT_TRUE(accountability_clear_log());
  EXPECT_FALSE(std::filesystem::exists(log_file()));
  EXPECT_TRUE(accountability_clear_log()) << "no file: nothing to remove";
  EXPECT_TRUE(accountability_get_log()->empty());
}

}  // namespace
}  // namespace quillon::accountability
