// The mode on the manual clock: an action's keys are posted and the action
// then waits 10 ms of clock time, so keys typed "during" it are queued until
// the test moves the clock on.
#include <gtest/gtest.h>

#include <thread>

#include "desktop_session_log.h"
#include "fixture.h"
#include "keyboard/modal_layer.h"
#include "madness/mode.h"
#include "platform/host/event.h"
#include "platform/host/event_post.h"
#include "windows/command_overlay.h"
#include "windows/overlay_pool.h"
#include "windows/window_access.h"
#include "windows/windows_threads.h"

using namespace quillon;
using namespace quillon::madness;
using namespace std::chrono_literals;
using platform::macos::Key;

namespace {

constexpr int64_t kMacDownArrow = 125, kMacReturn = 36;

class Mode : public ::testing::Test {
 protected:
  quillon::testing::SessionLogCapture log_;
  quillon::testing::ManualClockScope clock_;
  quillon::testing::EventRecorder events_;

  void SetUp() override {
    // The overlay is ready: entry does not wait for a page.
    windows::on_window_ready({{"label", "command-overlay-0"}});
    platform::host::event_post_record(true);
    (void)platform::host::event_post_take_recorded();
    madness_enter(quillon::testing::test_app());
    ASSERT_TRUE(madness_active());
  }
  void TearDown() override {
    madness_exit(quillon::testing::test_app());
    settle();
    // The overlays' delayed hide sleeps on this test's clock.
    for (int i = 0; i < 2000 && !windows::windows_threads().idle(); ++i) {
      clock_.clock().advance(windows::kOverlayHideDelay);
      std::this_thread::sleep_for(1ms);
    }
    platform::host::event_post_record(false);
  }

  void type(char c, bool shift = false) {
    madness_handle_key(MadnessKey{Key::Unknown, 0, static_cast<char32_t>(c), false, false, shift}, quillon::testing::test_app(),
                       false);
  }
  // Moves the clock on until no action runs and nothing is queued.
  void settle() {
    for (int i = 0; i < 5000; ++i) {
      if (madness_actions_in_flight() == 0 && madness_threads().idle()) return;
      if (clock_.clock().waiters() > 0) clock_.clock().advance(5ms);
      std::this_thread::sleep_for(200us);
    }
    FAIL() << "actions did not finish";
  }
  void wait_for_action() {
    for (int i = 0; i < 5000 && clock_.clock().waiters() == 0; ++i) std::this_thread::sleep_for(200us);
  }
  int key_downs(int64_t keycode) {
    int n = 0;
    for (auto& p : platform::host::event_post_take_recorded())
      if (p.event->type() == platform::host::kEventKeyDown &&
          p.event->integer_field(platform::host::kFieldKeyboardKeycode) == keycode)
        ++n;
    return n;
  }
};

}  // namespace

TEST_F(Mode, AHeldKeyDuringAnActionIsOneEntryReplayedAsFourMotions) {
  type('d');
  wait_for_action();
  ASSERT_EQ(madness_actions_in_flight(), 1u);
  for (int i = 0; i < 4; ++i) type('d');
  settle();
  EXPECT_EQ(key_downs(kMacDownArrow), 5);
  EXPECT_EQ(log_.count("madness", "queue: drained 1 entries"), 4);
}

TEST_F(Mode, TheSeventeenthQueuedKeyIsDroppedAndExitClearsTheQueue) {
  type('d');
  wait_for_action();
  for (char c : std::string("abcdefghijklmnopq")) type(c);
  EXPECT_EQ(log_.count("madness", "queue: full at 16 entries, key dropped"), 1);
  madness_exit(quillon::testing::test_app());
  EXPECT_EQ(log_.count("madness", "queue: cleared 16 entries on exit"), 1);
  settle();
  EXPECT_EQ(key_downs(kMacDownArrow), 1);
}

TEST_F(Mode, KeysQueuedMoreThanFiveSecondsBeforeTheActionEndsAreDiscarded) {
  type('d');
  wait_for_action();
  type('d');
  type('f');
  clock_.clock().advance(6s);
  settle();
  EXPECT_EQ(log_.count("madness", "queue: discarded 2 entries (stale)"), 1);
  EXPECT_EQ(key_downs(kMacDownArrow), 1);
  EXPECT_TRUE(madness_active());
}

TEST_F(Mode, ACountedRepeatRunsTheLastRepeatableCommandThatManyTimes) {
  type('o');  // open a line below
  settle();
  EXPECT_EQ(key_downs(kMacReturn), 1);
  type('3');
  type('.');
  settle();
  EXPECT_EQ(key_downs(kMacReturn), 3);
  // Motions are not repeatable: "." after "d" still opens a line.
  type('d');
  type('.');
  settle();
  EXPECT_EQ(key_downs(kMacReturn), 1);
}

TEST_F(Mode, EntryAndExitShowTheStateOnTheOverlayAndReleaseTheLayer) {
  madness_emit_state();
  auto states = events_.events();
  ASSERT_FALSE(states.empty());
  const auto& st = states.back();
  EXPECT_EQ(st.event, "madness-state");
  EXPECT_EQ(st.target, std::optional<std::string>("command-overlay-0"));
  EXPECT_EQ(st.payload["active"], true);
  EXPECT_EQ(st.payload["monitorW"], 1920);
  EXPECT_EQ(st.payload["legend"]["base"][0], (nlohmann::json{{"key", "a"}, {"label", "line start"}}));
  EXPECT_EQ(windows::command_overlay_users() & windows::kOverlayUserMadness, windows::kOverlayUserMadness);

  keyboard::modal_layer_state().current.store(1);
  type('2');
  EXPECT_EQ(events_.events().back().payload["buffer"], "2");
  madness_exit(quillon::testing::test_app());
  EXPECT_FALSE(madness_active());
  EXPECT_EQ(keyboard::modal_layer_state().current.load(), 255);
  EXPECT_EQ(windows::command_overlay_users() & windows::kOverlayUserMadness, 0);
  auto last = events_.events().back();
  EXPECT_EQ(last.event, "madness-state");
  EXPECT_EQ(last.payload["active"], false);
  EXPECT_EQ(log_.count("madness", "EXITED"), 1);
}
