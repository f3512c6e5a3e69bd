// The gesture capture: the deadzone and click replay, recognition with its
// log lines and cue, the start guards (replay quiet time, circuit breaker)
// on the manual clock, and the watchdog's cap and stranded checks.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/logger.h"
#include "core/clock.h"
#include "mouse_gestures/capture.h"
#include "support/temp_dir.h"

namespace quillon::mouse_gestures {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using Button = platform::macos::Button;

class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZORVA_DATA_ROOT", root_.path().c_str(), 1);
    clock_ = std::make_shared<core::ManualClock>(core::WallTime{} + std::chrono::seconds(1'765'000'000));
    core::set_clock(clock_);
    app::session_log_init();
    data_ = std::make_shared<MouseGestureData>();
    GesturePorts p;
    p.frontmost_exe = [this] { return app_; };
    p.post_click = [this](Button b) { clicks_.push_back(b == Button::Middle ? "middle" : b == Button::Right ? "right" : "left"); };
    p.outcome_cue = [this](bool fired) { cues_.push_back(fired ? "h o" : "o h"); };
    p.run_action = [this](const settings::ChordAction& a) { actions_.push_back(std::string(settings::chord_action_tag(a.kind))); };
    p.gestures = [this] { return GestureSnapshot(data_); };
    p.buttons_down = [this] { return buttons_down_; };
    cap_ = std::make_unique<GestureCapture>(p);
  }
  void TearDown() override {
    app::session_log_reset_for_testing();
    core::set_clock(nullptr);
    unsetenv("ZORVA_DATA_ROOT");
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

  quillon::testing::TempDir root_;
  std::shared_ptr<core::ManualClock> clock_;
  std::shared_ptr<MouseGestureData> data_;
  std::string app_ = "safari";
  bool buttons_down_ = true;
  std::vector<std::string> clicks_, cues_, actions_;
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

}  // namespace
}  // namespace quillon::mouse_gestures
