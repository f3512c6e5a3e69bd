// The gesture capture: the deadzone and click replay, recognition with its
// log lines and cue, the start guards (replay quiet time, circuit breaker)
// on the manual clock, the watchdog's cap and stranded checks, the dual
// trigger's partner and replays, the keys held after a chord capture, and
// the trail's frames with the live preview.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/logger.h"
#include "core/clock.h"
#include "mouse_gestures/capture.h"
#include "mouse_gestures/trail_view.h"
#include "support/data_folder_test.h"
#include "support/temp_dir.h"

namespace quillon::mouse_gestures {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using Button = platform::macos::Button;
using Key = platform::macos::Key;

class Capture : public quillon::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    app::session_log_init();
    data_ = std::make_shared<MouseGestureData>();
    GesturePorts p;
    p.frontmost_exe = [this] { return app_; };
    p.post_click = [this](Button b) { clicks_.push_back(b == Button::Middle ? "middle" : b == Button::Right ? "right" : "left"); };
    p.outcome_cue = [this](bool fired) { cues_.push_back(fired ? "h o" : "o h"); };
    p.run_action = [this](const settings::ChordAction& a) { actions_.push_back(std::string(settings::chord_action_tag(a.kind))); };
    p.gestures = [this] { return GestureSnapshot(data_); };
    p.buttons_down = [this] { return buttons_down_; };
    p.post_press = [this](Button b) { presses_.push_back(b == Button::Left ? "left" : "right"); };
    p.inverter_trigger_key = [this] { return inverter_; };
    p.trail_request = [this] { ++trail_requests_; };
    p.trail_clear = [this] { ++trail_clears_; };
    cap_ = std::make_unique<GestureCapture>(p);
  }
  void TearDown() override {
    app::session_log_reset_for_testing();
    DataFolderTest::TearDown();
  }
  void add(std::string name, std::vector<std::string> dirs, std::vector<std::string> filter = {}) {
    MouseGesture g;
    g.id = name;
    g.name = std::move(name);
    g.directions = std::move(dirs);
    g.action.kind = settings::ChordAction::Kind::ActivatePowerUserNav;
    if (!filter.empty()) g.appFilter = std::move(filter);
    data_->gestures.push_back(std::move(g));
  }
  // A middle-button stroke from (500, 500) through the given offsets.
  void stroke(std::vector<std::pair<int, int>> to) {
    cap_->start(GestureTriggerKind::Middle, {}, 500, 500, true);
    for (auto [dx, dy] : to) cap_->add_point(500 + dx, 500 + dy);
    cap_->finish();
  }
  std::string log() const {
    auto p = app::session_log_path();
    return p ? quillon::testing::read_file(*p) : "";
  }

  std::shared_ptr<MouseGestureData> data_;
  std::string app_ = "safari";
  bool buttons_down_ = true;
  std::optional<std::string> inverter_ = std::string("F7");
  std::vector<std::string> clicks_, cues_, actions_, presses_;
  int trail_requests_ = 0, trail_clears_ = 0;
  std::unique_ptr<GestureCapture> cap_;
};

TEST_F(Capture, DeadzoneReplaysTheClickAndShortPathsEndSilently) {
  stroke({{6, 0}, {12, 12}});
  EXPECT_EQ(clicks_, std::vector<std::string>{"middle"});
  EXPECT_TRUE(cues_.empty());
  // The replayed press and release pass the router once each.
  EXPECT_TRUE(cap_->take_expected_click(true, Button::Middle));
  EXPECT_TRUE(cap_->take_expected_click(false, Button::Middle));
  EXPECT_FALSE(cap_->take_expected_click(true, Button::Middle));

  cap_->start(GestureTriggerKind::Right, {}, 0, 0, false);
  cap_->finish();  // no movement at all: a right click
  EXPECT_EQ(clicks_.back(), "right");

  clicks_.clear();
  stroke({{13, 0}, {20, 5}});  // past the deadzone, but no 28-pixel segment
  EXPECT_TRUE(clicks_.empty());
  EXPECT_TRUE(cues_.empty());
  EXPECT_TRUE(actions_.empty());
  EXPECT_THAT(log(), Not(HasSubstr("no match")));
}

TEST_F(Capture, RecognitionLogsCuesAndActs) {
  stroke({{40, 0}, {120, 0}});  // nothing stored
  EXPECT_EQ(cues_, std::vector<std::string>{"o h"});
  EXPECT_THAT(log(), HasSubstr("no match dirs=[r] margin=13.0° segs=[r@0°/120]"));

  add("", {"r"});
  stroke({{40, 0}, {120, 0}});
  EXPECT_EQ(actions_, std::vector<std::string>{"activate_power_user_nav"});
  EXPECT_EQ(cues_.back(), "h o");
  EXPECT_THAT(log(), HasSubstr("matched 'r' dirs=[r] exact=true margin=13.0° segs=[r@0°/120] — firing action"));

  add("twin", {"r"});
  stroke({{40, 0}, {120, 0}});
  EXPECT_EQ(actions_.size(), 1u);
  EXPECT_EQ(cues_.back(), "o h");
  EXPECT_THAT(log(), HasSubstr("ambiguous — rejected dirs=[r] candidates=[r / twin]"));

  // An app filter compares lower-cased on both sides; disabled never fires.
  data_->gestures.clear();
  add("only mail", {"d"}, {"Mail"});
  stroke({{0, 40}, {0, 120}});
  EXPECT_EQ(actions_.size(), 1u);
  app_ = "MAIL";
  stroke({{0, 40}, {0, 120}});
  EXPECT_EQ(actions_.size(), 2u);
  data_->gestures[0].enabled = false;
  stroke({{0, 40}, {0, 120}});
  EXPECT_EQ(actions_.size(), 2u);
}

TEST_F(Capture, EndingsRaceAndOnlyTheFirstCounts) {
  add("r", {"r"});
  cap_->start(GestureTriggerKind::Middle, {}, 0, 0, true);
  cap_->add_point(100, 0);
  cap_->abort();
  cap_->finish();  // a release after the abort does nothing
  EXPECT_TRUE(actions_.empty());
  EXPECT_FALSE(cap_->active());
  EXPECT_EQ(cap_->state(), 0);
}

TEST_F(Capture, StartGuardsOnTheManualClock) {
  // 249 ms after a replayed click a trigger is refused; at 250 it is taken.
  clock_->advance(1s);
  cap_->click_replay(Button::Middle);
  clock_->advance(249ms);
  EXPECT_FALSE(cap_->trigger_ready());
  clock_->advance(1ms);
  EXPECT_TRUE(cap_->trigger_ready());

  // Six starts within a second trip the breaker on the sixth, which runs.
  clock_->advance(5s);
  for (int i = 0; i < 6; ++i) {
    cap_->start(GestureTriggerKind::Middle, {}, 0, 0, false);
    cap_->abort();
    clock_->advance(100ms);
  }
  EXPECT_THAT(log(), HasSubstr("circuit breaker TRIPPED: 6 capture starts in 1000ms"));
  EXPECT_FALSE(cap_->trigger_ready());
  clock_->advance(2800ms);
  EXPECT_FALSE(cap_->trigger_ready());
  clock_->advance(100ms);
  EXPECT_TRUE(cap_->trigger_ready());
}

TEST_F(Capture, WatchdogKeepsAHeldButtonAndEndsALostRelease) {
  cap_->start(GestureTriggerKind::Middle, {}, 0, 0, false);
  for (int i = 0; i < 5; ++i) {
    clock_->advance(300ms);
    cap_->watchdog_pass();
  }
  EXPECT_TRUE(cap_->active());  // a long gesture with the button still down
  buttons_down_ = false;
  clock_->advance(300ms);
  cap_->watchdog_pass();
  EXPECT_TRUE(cap_->active());
  clock_->advance(300ms);
  cap_->watchdog_pass();
  EXPECT_FALSE(cap_->active());
  EXPECT_FALSE(cap_->middle_release_pending());
  EXPECT_THAT(log(), HasSubstr("stranded state recovered (trigger physically up, release lost)"));

  buttons_down_ = true;
  cap_->start(GestureTriggerKind::Middle, {}, 0, 0, false);
  clock_->advance(9999ms);
  cap_->watchdog_pass();
  EXPECT_TRUE(cap_->active());
  clock_->advance(1ms);
  cap_->watchdog_pass();
  EXPECT_FALSE(cap_->active());
  EXPECT_THAT(log(), HasSubstr("capture watchdog: 10s cap hit — aborting"));
}

TEST_F(Capture, PathKeepsEveryThirdPixelUpTo4096Points) {
  cap_->start(GestureTriggerKind::Middle, {}, 0, 0, false);
  cap_->add_point(1, 1);  // Manhattan 2: dropped
  cap_->add_point(2, 1);  // 3: kept
  EXPECT_EQ(cap_->points().size(), 2u);
  for (int i = 0; i < 5000; ++i) cap_->add_point(10 * i, 0);
  EXPECT_EQ(cap_->points().size(), kMaxPoints);
  cap_->abort();
}

TEST_F(Capture, DualTriggerTakesAPartnerOrReplaysThePress) {
  // Left, then right before the check: a dual capture held by both.
  const uint64_t n = cap_->dual_arm(Button::Left);
  EXPECT_EQ(cap_->dual_pending(), Button::Left);
  EXPECT_FALSE(cap_->dual_take_partner(Button::Left));  // the same button is no partner
  EXPECT_TRUE(cap_->dual_take_partner(Button::Right));
  cap_->start(GestureTriggerKind::Dual, {}, 0, 0, false);
  cap_->dual_check(n, Button::Left);  // the partner came: nothing replayed
  EXPECT_TRUE(presses_.empty());
  EXPECT_EQ(cap_->state(), 4);
  EXPECT_TRUE(cap_->release_pending(Button::Left));
  EXPECT_TRUE(cap_->release_pending(Button::Right));
  cap_->release_flag_clear(Button::Left);
  cap_->finish();
  EXPECT_EQ(clicks_, std::vector<std::string>{});  // a dual release replays nothing
  EXPECT_TRUE(cap_->release_pending(Button::Right));  // its release is still swallowed
  cap_->release_flag_clear(Button::Right);

  // No partner: the check replays the press alone; the release is the
  // user's and passes.
  clock_->advance(1s);
  const uint64_t m = cap_->dual_arm(Button::Right);
  cap_->dual_check(m - 1, Button::Right);  // an older check does nothing
  EXPECT_TRUE(presses_.empty());
  cap_->dual_check(m, Button::Right);
  EXPECT_EQ(presses_, std::vector<std::string>{"right"});
  EXPECT_FALSE(cap_->dual_pending());
  EXPECT_FALSE(cap_->release_pending(Button::Right));
  EXPECT_FALSE(cap_->dual_release(Button::Right));
  EXPECT_TRUE(cap_->take_expected_click(true, Button::Right));
  EXPECT_FALSE(cap_->take_expected_click(false, Button::Right));
  EXPECT_FALSE(cap_->trigger_ready());  // quiet after a replay

  // Released before the check: the whole click is replayed, and the late
  // check finds nothing to do.
  clock_->advance(1s);
  const uint64_t k = cap_->dual_arm(Button::Left);
  EXPECT_TRUE(cap_->dual_release(Button::Left));
  EXPECT_EQ(clicks_, std::vector<std::string>{"left"});
  cap_->dual_check(k, Button::Left);
  EXPECT_EQ(presses_.size(), 1u);

  // A forced tear-down drops a pending button too.
  cap_->dual_arm(Button::Left);
  cap_->force_abort();
  EXPECT_FALSE(cap_->dual_pending());
  EXPECT_FALSE(cap_->release_pending(Button::Left));
}

TEST_F(Capture, KeysOfAChordCaptureStayHeldForTenSeconds) {
  // A key capture leaves nothing held; a key outside a chord capture is no
  // trigger.
  cap_->start(GestureTriggerKind::Key, {Key::KeyG}, 0, 0, false);
  EXPECT_FALSE(cap_->chord_key_released(Key::KeyG));
  cap_->abort();

  cap_->start(GestureTriggerKind::Chord, {Key::KeyD, Key::KeyF}, 0, 0, false);
  EXPECT_FALSE(cap_->chord_key_released(Key::KeyA));
  EXPECT_TRUE(cap_->chord_key_released(Key::KeyD));
  cap_->finish();
  EXPECT_TRUE(cap_->held_after_press(Key::KeyF));  // still down: its repeat is swallowed
  clock_->advance(10000ms);
  EXPECT_TRUE(cap_->held_after_press(Key::KeyF));
  clock_->advance(1ms);
  EXPECT_FALSE(cap_->held_after_press(Key::KeyF));  // too late: the list is emptied

  // Another key (the released one included) empties the list; a release
  // takes its key out.
  for (auto other : {Key::KeyJ, Key::KeyD, Key::KeyF}) {
    cap_->start(GestureTriggerKind::Chord, {Key::KeyD, Key::KeyF}, 0, 0, false);
    ASSERT_TRUE(cap_->chord_key_released(Key::KeyD));
    cap_->finish();
    if (other == Key::KeyF) cap_->held_after_release(Key::KeyF);
    else EXPECT_FALSE(cap_->held_after_press(other));
    EXPECT_FALSE(cap_->held_after_press(Key::KeyF));
  }
}

TEST_F(Capture, WatchdogHoldsKeyTriggersByTheirKind) {
  const Key f13 = Key::unknown(105);
  struct Case {
    std::vector<Key> keys;
    std::optional<std::string> inverter;
    bool stranded;
  } cases[] = {
      {{Key::KeyG}, "F7", false},         // a named key is never stranded
      {{f13}, "F13", true},               // unnamed, inverter on an F key
      {{f13}, "F24", true},
      {{f13}, "F25", false},              // not an F key: held
      {{f13}, "CapsLock", false},
      {{f13}, std::nullopt, false},       // settings unreadable: held
      {{Key::KeyD, f13}, "F7", false},    // a chord with a named key
  };
  for (const auto& c : cases) {
    inverter_ = c.inverter;
    cap_->start(GestureTriggerKind::Key, c.keys, 0, 0, false);
    clock_->advance(1799ms);
    cap_->watchdog_pass();
    cap_->watchdog_pass();
    EXPECT_TRUE(cap_->active()) << c.inverter.value_or("(none)");  // events still fresh
    clock_->advance(1ms);
    cap_->watchdog_pass();
    EXPECT_TRUE(cap_->active());  // the first stranded pass only counts
    cap_->watchdog_pass();
    EXPECT_EQ(!cap_->active(), c.stranded) << c.inverter.value_or("(none)");
    cap_->force_abort();
    clock_->advance(2s);
  }
}

TEST_F(Capture, TrailFramesFollowThePathWithThePreview) {
  add("Hints", {"r", "d"});
  cap_->start(GestureTriggerKind::Middle, {}, 500, 500, /*show_trail=*/true, /*live_preview=*/true);
  EXPECT_EQ(trail_requests_, 1);  // the first frame shows the start
  cap_->add_point(560, 500);
  cap_->add_point(620, 500);
  EXPECT_EQ(trail_requests_, 1);  // one frame waits at a time
  auto frame = cap_->trail_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->points.size(), 3u);
  EXPECT_TRUE(frame->preview);
  EXPECT_EQ(frame->directions, "r");
  EXPECT_EQ(frame->label, "");  // [r] matches nothing yet
  cap_->add_point(620, 560);
  cap_->add_point(620, 620);
  EXPECT_EQ(trail_requests_, 2);
  frame = cap_->trail_frame();
  EXPECT_EQ(frame->directions, "r d");
  EXPECT_EQ(frame->label, "Hints");
  cap_->finish();
  EXPECT_EQ(trail_clears_, 1);
  EXPECT_FALSE(cap_->trail_frame());  // a frame after the end draws nothing

  // Without the preview only the path; without the trail nothing at all.
  cap_->start(GestureTriggerKind::Middle, {}, 0, 0, true, false);
  frame = cap_->trail_frame();
  ASSERT_TRUE(frame);
  EXPECT_FALSE(frame->preview);
  cap_->force_abort();
  EXPECT_EQ(trail_clears_, 2);
  cap_->start(GestureTriggerKind::Middle, {}, 0, 0, false, true);
  cap_->add_point(100, 0);
  EXPECT_FALSE(cap_->trail_frame());
  cap_->abort();
  EXPECT_EQ(trail_requests_, 3);
  EXPECT_EQ(trail_clears_, 2);
}

TEST(TrailView, FrameArgsArePixelsFromTheDesktopOriginAndThePreview) {
  TrailFrame f;
  f.points = {{100, 50}, {-20, 10}};
  EXPECT_EQ(trail_frame_args(f, -100, 0).dump(), R"([[[200,50],[80,10]],null])");
  f.preview = true;
  f.directions = "r d";
  f.label = "Say \"hi\"";
  EXPECT_EQ(trail_frame_args(f, 0, 0)[1].dump(), R"({"directions":"r d","label":"Say \"hi\""})");
}

}  // namespace
}  // namespace quillon::mouse_gestures
