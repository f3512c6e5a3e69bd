// Rewind points (recorded at the caret, anchored on the screen word under it,
// jumped to and bounced back from) and the screen-word cache probe (one at a
// time, requests during a capture collapse into one retry).
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "desktop_session_log.h"
#include "fixture.h"
#include "madness/mode.h"
#include "madness/rewind.h"
#include "madness/word_cache_probe.h"
#include "platform/host/apps.h"
#include "platform/host/event_post.h"
#include "platform/macos/ax/caret_probe.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "windows/command_overlay.h"
#include "windows/window_access.h"
#include "windows/windows_threads.h"

using namespace quillon;
using namespace quillon::madness;
using namespace std::chrono_literals;
namespace host = platform::host;

namespace {

// The host field's grid in pixels (window at 100, 200; scale 1): line n of
// the text starts at x 112, its top at 240 + 16 n; each character is 8 wide.
ScopeWord grid_word(const std::string& text, int line, int column) {
  return {text, 112 + 8 * column, 240 + 16 * line, 8 * static_cast<int32_t>(text.size()), 16};
}

}  // namespace

TEST(MadnessRewind, ReanchoringFollowsTheWordOrLosesIt) {
  const RewindPoint p{"beta", 7, 170, 248, 16, 10};
  const std::vector<ScopeWord> same = {grid_word("alpha", 0, 0), grid_word("Beta", 0, 6)};
  EXPECT_EQ(rewind_reanchor(same, p), p);
  // Scrolled up by a line: the point moves with the word.
  const std::vector<ScopeWord> scrolled = {grid_word("gamma", 0, 0), grid_word("beta", 1, 6)};
  auto moved = rewind_reanchor(scrolled, p);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->x, 160 + 10);
  EXPECT_EQ(moved->y, 256 + 8);
  // Of two words with the text, the nearer one.
  const std::vector<ScopeWord> two = {grid_word("beta", 9, 0), grid_word("beta", 1, 2), grid_word("x", 0, 6)};
  EXPECT_EQ(rewind_reanchor(two, p)->x, 128 + 10);
  // Gone from the screen.
  EXPECT_FALSE(rewind_reanchor({grid_word("gamma", 0, 0)}, p));
  // A point without an anchor stays where it is.
  RewindPoint bare = p;
  bare.word.clear();
  EXPECT_EQ(rewind_reanchor(scrolled, bare), bare);
  // The anchor of a point: the word under it, widened by 3 pixels.
  auto at = rewind_point_at(same, 7, 109, 250, 0, 0);
  EXPECT_EQ(at.word, "alpha");
  EXPECT_EQ(at.offset, 0);
  EXPECT_EQ(at.y, 248);
  EXPECT_EQ(rewind_point_at(same, 7, 105, 250, 242, 0).word, "");
}

class MadnessRewindJump : public ::testing::Test {
 protected:
  quillon::testing::SessionLogCapture log_;
  quillon::testing::ManualClockScope clock_;
  quillon::testing::EventRecorder events_;
  int32_t pid_ = 0;

  void SetUp() override {
    windows::on_window_ready({{"label", "command-overlay-0"}});
    platform::macos::frontmost_app_observer_register();
    host::AppLaunch l{"com.example.rewind", "Field", "alpha beta\ngamma delta\nepsilon", true};
    host::AppWindowSpec w;
    w.frame = {100, 200, 600, 400};
    l.windows = {w};
    pid_ = *host::apps_launch(l);
    platform::macos::caret_probe_reset();
    madness_enter(quillon::testing::test_app());
    // The entry probe recognises the screen in real time; wait for it.
    for (int i = 0; i < 4000 && madness_word_cache_probe().running(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_FALSE(madness_word_cache_probe().running());
    madness_screen_scope_set(std::vector<ScopeWord>{grid_word("alpha", 0, 0), grid_word("beta", 0, 6),
                                                    grid_word("gamma", 1, 0), grid_word("epsilon", 2, 0)});
  }
  void TearDown() override {
    madness_exit(quillon::testing::test_app());
    for (int i = 0; i < 2000 && !(windows::windows_threads().idle() && madness_threads().idle()); ++i) {
      clock_.clock().advance(windows::kOverlayHideDelay);
      std::this_thread::sleep_for(1ms);
    }
    host::apps_reset();
  }

  void drive(void (*action)()) {
    std::atomic<bool> done{false};
    std::thread t([&] {
      action();
      done = true;
    });
    const auto id = t.get_id();
    while (!done) {
      if (clock_.clock().sleeping(id)) {
        host::event_wait_processed(host::event_post_last_ticket());
        clock_.clock().advance(5ms);
      } else {
        std::this_thread::sleep_for(20us);
      }
    }
    t.join();
    host::event_wait_processed(host::event_post_last_ticket());
  }
  size_t caret() { return host::apps_by_pid(pid_)->selection_start; }
  // The last marker payload without the monitor fields.
  nlohmann::json last_marker() {
    nlohmann::json out;
    for (const auto& e : events_.events())
      if (e.event == "madness-rewind-marker") out = e.payload;
    for (const char* k : {"originX", "originY", "monitorX", "monitorY", "monitorW", "monitorH"}) out.erase(k);
    return out;
  }
};

TEST_F(MadnessRewindJump, RecordJumpAndBounceBack) {
  host::apps_field_select(pid_, 2, 2);
  drive(madness_rewind_record);
  auto slot = madness_rewind_slot();
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->word, "alpha");
  EXPECT_EQ(slot->offset, 16);
  EXPECT_EQ(last_marker(), (nlohmann::json{{"show", true}, {"x", 128}, {"y", 248}, {"h", 16}}));

  host::apps_field_select(pid_, 26, 26);
  drive(madness_rewind_jump);
  EXPECT_EQ(caret(), 2u);
  // The jump recorded where it left from: a second rewind bounces back.
  ASSERT_TRUE(madness_rewind_slot());
  EXPECT_EQ(madness_rewind_slot()->word, "epsilon");
  drive(madness_rewind_jump);
  EXPECT_EQ(caret(), 26u);
  EXPECT_GE(log_.count("madness/rewind", "rewound to (128,248) bounce_recorded=true"), 1);
}

TEST_F(MadnessRewindJump, TheAnchorWordMovedOrTheApplicationChanged) {
  host::apps_field_select(pid_, 13, 13);  // in "gamma"
  drive(madness_rewind_record);
  ASSERT_EQ(madness_rewind_slot()->word, "gamma");
  // A capture finds "gamma" a line lower: the point moves onto it.
  madness_rewind_reanchor_cached({grid_word("gamma", 2, 0)});
  EXPECT_EQ(madness_rewind_slot()->y, 240 + 32 + 8);
  // The word left the screen: the jump says so and sends nothing.
  madness_screen_scope_set(std::vector<ScopeWord>{grid_word("delta", 1, 6)});
  host::apps_field_select(pid_, 1, 1);
  drive(madness_rewind_jump);
  EXPECT_EQ(caret(), 1u);
  EXPECT_EQ(log_.count("madness/rewind", "rewind failed: anchor word not on screen"), 1);

  // Another application in front: no rewind point for it.
  host::AppLaunch other{"com.example.other", "Other", "x", true};
  ASSERT_TRUE(host::apps_launch(other).ok());
  drive(madness_rewind_jump);
  EXPECT_EQ(log_.count("madness/rewind", "rewind failed: foreground window changed"), 1);
  // A point taken in another application never shows its marker.
  rewind_marker_emit();
  EXPECT_EQ(last_marker(), (nlohmann::json{{"show", false}}));
}

TEST(MadnessProbe, RequestsDuringACaptureCollapseIntoOneRetry) {
  quillon::testing::SessionLogCapture log;
  quillon::testing::ManualClockScope clock;
  std::mutex mu;
  std::condition_variable cv;
  int captures = 0, stored = 0;
  bool release = false;
  std::vector<std::thread> threads;
  std::mutex threads_mu;
  std::atomic<uint32_t> gen{0};
  WordCacheProbe probe(ProbePorts{
      [] { return true; },
      [] { return true; },
      [&] { return gen.load(); },
      [] { return false; },
      [] {},
      [&](uint64_t) {
        std::unique_lock lk(mu);
        ++captures;
        cv.notify_all();
        cv.wait(lk, [&] { return release; });
        return ScreenCapture{true, {{"word", 1, 2, 3, 4}}, "test", ""};
      },
      [&](std::vector<ScopeWord> words) {
        std::lock_guard g(mu);
        stored += static_cast<int>(words.size());
      },
      [] {},
      [&](std::function<void()> body) {
        std::lock_guard g(threads_mu);
        threads.emplace_back(std::move(body));
        return core::ok_status();
      },
  });
  probe.schedule("entry", 0ms);
  {
    std::unique_lock lk(mu);
    ASSERT_TRUE(cv.wait_for(lk, 5s, [&] { return captures == 1; }));
  }
  probe.schedule("action", 400ms);
  probe.schedule("input", 300ms);
  probe.schedule("q-fallback", 0ms);
  {
    std::lock_guard g(mu);
    release = true;
    cv.notify_all();
  }
  // The retry sleeps 200 ms on the clock, then captures once more.
  ASSERT_TRUE(clock.clock().await_waiters(1));
  clock.clock().advance(200ms);
  for (int i = 0; i < 5000 && probe.running(); ++i) std::this_thread::sleep_for(1ms);
  {
    std::lock_guard g(threads_mu);
    for (auto& t : threads) t.join();
    EXPECT_EQ(threads.size(), 2u);
  }
  EXPECT_EQ(captures, 2);
  EXPECT_EQ(stored, 2);
  EXPECT_EQ(log.count("madness/probe", "cache probe ok: trigger=retry words=1 total_ms=0 waited_ms=0 src=(test)"), 1);
}
