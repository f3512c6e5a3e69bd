// The background loop on the manual clock, one tick per second, with a
// stand-in pass that notes when it ran: the startup pass (2 s with the
// zcrypt key, after 9999 ms without), change passes once the writes settle
// (5 s quiet, 30 s at most, 30 s after the last pass), three empty change
// passes muting them, the interval re-read every 60 ticks, and
// ZORVA_SYNC_AUTO=0.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "crypto/bytes.h"
#include "lib/wiring.h"
#include "net/backend_config.h"
#include "sync/sync_loop.h"
#include "sync/sync_manager.h"
#include "sync/sync_record_change.h"
#include "sync/sync_state.h"
#include "zcrypt/key_slot.h"
#include "sync_fixture.h"

namespace quillon::sync {
namespace {

using K = SyncFileType;

class SyncLoopTest : public SyncDataTest {
 protected:
  void SetUp() override {
    SyncDataTest::SetUp();
    unsetenv("ZORVA_SYNC_AUTO");
    quillon::testing::write_file(folder() / "backend.json",
                                 nlohmann::json({{"url", "http://127.0.0.1:9"}, {"anonKey", "anon"}}).dump());
    net::backend_config_reset_for_testing();
    lib::wire_sync();
    sync_change_markers_reset();
    sync_last_pass_ms().store(0);
    zcrypt::zcrypt_key_clear();
  }
  void TearDown() override {
    if (HasFailure())
      if (auto path = app::session_log_path()) std::cerr << quillon::testing::read_file(*path);
    stop();
    zcrypt::zcrypt_key_clear();
    unsetenv("ZORVA_SYNC_AUTO");
    net::backend_config_reset_for_testing();
    SyncDataTest::TearDown();
  }
  // A manager installed as sync_init does, and a loop of the test's own whose
  // pass notes when it ran.
  void start() {
    start_ = clock_->now();
    {
      auto manager = sync_manager_new("u1", "tok1", "fp", {});
      ASSERT_TRUE(manager.ok()) << manager.error();
      SyncManagerWrite w;
      w.slot() = std::move(*manager);
    }
    loop_ = std::make_unique<SyncLoop>([this]() -> core::Result<SyncResult> {
      std::lock_guard g(mu_);
      runs_.push_back(since_start());
      SyncResult r;
      r.success = true;
      r.uploaded = moves_;
      return r;
    });
    ASSERT_TRUE(loop_->start().ok());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!loop_->thread() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    auto id = loop_->thread();
    ASSERT_TRUE(id.has_value());
    loop_thread_ = *id;
  }
  // The loop's end as sync_stop brings it: it stops and its thread ends.
  void stop() {
    loop_.reset();
    sync_stop();
    sync_threads().wait_idle();
  }
  int64_t since_start() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now() - start_).count();
  }
  // Moves the clock on one tick at a time, each once the loop sleeps again.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(asleep());
      clock_->advance(std::chrono::seconds(1));
    }
    ASSERT_TRUE(asleep());
  }
  // Whether the loop sleeps toward its next tick (waits up to 5 s for it).
  bool asleep() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!clock_->sleeping(loop_thread_)) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  std::vector<int64_t> runs() {
    std::lock_guard g(mu_);
    return runs_;
  }
  void change(K kind) {
    // A real change of the file: the loop looks before a change pass.
    quillon::testing::write_file(sync_local_path(kind), "{\"snippets\":[],\"n\":" + std::to_string(++writes_) + "}");
    sync_record_change(kind);
  }

  std::mutex mu_;
  std::vector<int64_t> runs_;
  uint64_t moves_ = 1;
  int writes_ = 0;
  core::SteadyTime start_;
  std::unique_ptr<SyncLoop> loop_;
  std::thread::id loop_thread_;
};

TEST_F(SyncLoopTest, StartupWaitsForTheKeyOrTenSeconds) {
  start();
  ticks(9);
  EXPECT_TRUE(runs().empty());
  ticks(1);
  EXPECT_EQ(runs(), std::vector<int64_t>{10000});
  ticks(20);
  EXPECT_EQ(runs().size(), 1u);  // once per loop
  stop();

  crypto::Key32 key{};
  zcrypt::zcrypt_key_install("k1", key);
  {
    std::lock_guard g(mu_);
    runs_.clear();
  }
  start();
  ticks(1);
  EXPECT_TRUE(runs().empty());
  ticks(1);
  EXPECT_EQ(runs(), std::vector<int64_t>{2000});
}

// The end of the program stops the loop, and a sync_init that comes after it
// (start-up's sync task running late) starts none. In a child process, since
// the end of the program is final for the rest of the process.
TEST_F(SyncLoopTest, NoLoopStartsOnceTheProgramExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!sync_init("u1", "tok1", "fp").ok()) std::exit(2);
        sync_loop_stop_for_exit();
        sync_threads().wait_idle();  // the running loop has ended
        auto st = sync_init("u1", "tok1", "fp");
        const bool refused = !st && st.error() == kSyncExiting;
        std::exit(refused && sync_threads().idle() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SyncLoopTest, ChangePassesWaitForQuietAndMuteAfterThreeEmptyOnes) {
  start();
  ticks(10);  // the startup pass
  ASSERT_EQ(runs().size(), 1u);
  ticks(30);  // 30 s after it
  change(K::Snippets);
  ticks(4);
  EXPECT_EQ(runs().size(), 1u);  // not yet quiet for 5 s
  ticks(1);
  ASSERT_EQ(runs().size(), 2u);
  EXPECT_EQ(runs().back(), 45000);

  // Writes that keep coming: a pass at the latest 30 s after the first.
  ticks(30);
  const int64_t first = since_start();
  for (int i = 0; i < 30 && runs().size() == 2; ++i) {
    change(K::Snippets);
    ticks(1);
  }
  ASSERT_EQ(runs().size(), 3u);
  EXPECT_LE(runs().back() - first, 31000);

  // Three change passes that move nothing mute the trigger.
  moves_ = 0;
  for (int n = 0; n < 3; ++n) {
    ticks(30);
    change(K::Snippets);
    ticks(6);
  }
  const size_t muted_at = runs().size();
  EXPECT_EQ(muted_at, 6u);
  ticks(30);
  change(K::Snippets);
  ticks(6);
  EXPECT_EQ(runs().size(), muted_at);
  EXPECT_EQ(log_count("WARN", "sync",
                      "3 change-triggered passes in a row moved nothing; ignoring changes until the next interval pass"),
            1);
}

TEST_F(SyncLoopTest, TheIntervalIsReadAgainEverySixtyTicksAndAutoOffStopsEverything) {
  ASSERT_TRUE(sync_state_update([](SyncState& s) { s.sync_interval_secs = 600; }).ok());
  start();
  ticks(10);
  ASSERT_EQ(runs().size(), 1u);
  // A shorter interval chosen meanwhile counts from the 60th tick on.
  ASSERT_TRUE(sync_state_update([](SyncState& s) { s.sync_interval_secs = 20; }).ok());
  ticks(49);
  EXPECT_EQ(runs().size(), 1u);
  ticks(1);  // tick 60: re-read, 50 s since the last pass
  ASSERT_EQ(runs().size(), 2u);
  EXPECT_EQ(runs().back(), 60000);
  ticks(20);
  EXPECT_EQ(runs().size(), 3u);

  setenv("ZORVA_SYNC_AUTO", "0", 1);
  change(K::Snippets);
  ticks(60);
  EXPECT_EQ(runs().size(), 3u);
}

}  // namespace
}  // namespace quillon::sync
