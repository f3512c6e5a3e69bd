// The pointer-speed throttle against a speed source the test holds: the
// reduction, the baseline for a speed left low, deactivation and the forced
// restore (also from the emergency release of synthetic modifiers); the
// platform's answer on this machine; and the router steps of its trigger
// key and dual click.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "keyboard/hook_state.h"
#include "keyboard/hook_worker_pool.h"
#include "lib/wiring.h"
#include "mouse_throttle/mouse_throttle.h"
#include "mouse_throttle/mouse_throttle_state.h"
#include "mouse_throttle/throttle_trigger.h"
#include "platform/macos/inject/synthetic_modifiers.h"
#include "settings/store/settings_store.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

using namespace quillon;
using namespace quillon::mouse_throttle;
using quillon::testing::ConsoleCapture;

namespace {

class FakeSpeed final : public PointerSpeedSource {
 public:
  int32_t speed = 10;
  std::vector<int32_t> sets;
  bool fail_set = false;
  core::Result<int32_t> read() override { return speed; }
  core::Status set(int32_t s) override {
    if (fail_set) return core::err("refused");
    sets.push_back(s);
    speed = s;
    return {};
  }
};

void reset_state(std::optional<int32_t> baseline) {
  auto& st = mouse_throttle_state();
  st.active = false;
  st.saved = -1;
  std::lock_guard g(st.lock);
  st.baseline = baseline;
}

class Throttle : public ::testing::Test {
 protected:
  void SetUp() override {
    set_pointer_speed_source(speed_);
    reset_state(std::nullopt);
  }
  void TearDown() override {
    set_pointer_speed_source(nullptr);
    reset_state(std::nullopt);
  }
  std::shared_ptr<FakeSpeed> speed_ = std::make_shared<FakeSpeed>();
  ConsoleCapture console_;
};

TEST_F(Throttle, ActivationLowersTheSpeedByTheReductionAndDeactivationPutsItBack) {
  struct Case {
    const char* name;
    int32_t speed;
    std::optional<int32_t> baseline;
    uint32_t reduction;
    int32_t saved, throttled;
    const char* line;
  } cases[] = {
      {"70 %", 10, std::nullopt, 70, 10, 3, "[MouseThrottle] Activated: 10 -> 3 (70% reduction)"},
      {"100 % counts as 99, and 0 becomes 1", 10, std::nullopt, 100, 10, 1, "[MouseThrottle] Activated: 10 -> 1 (100% reduction)"},
      {"0 % keeps the speed", 10, std::nullopt, 0, 10, 10, "[MouseThrottle] Activated: 10 -> 10 (0% reduction)"},
      {"a low speed takes the baseline", 4, 10, 70, 10, 3, "[MouseThrottle] Activated: 10 -> 3 (70% reduction)"},
      {"a low speed without a baseline", 4, std::nullopt, 50, 4, 2, "[MouseThrottle] Activated: 4 -> 2 (50% reduction)"},
      {"7 is not low", 7, 10, 70, 7, 2, "[MouseThrottle] Activated: 7 -> 2 (70% reduction)"},
  };
  for (const auto& c : cases) {
    reset_state(c.baseline);
    speed_->speed = c.speed;
    speed_->sets.clear();
    console_.clear();
    ASSERT_TRUE(mouse_throttle_activate(c.reduction).ok()) << c.name;
    EXPECT_TRUE(mouse_throttle_state().active) << c.name;
    EXPECT_EQ(mouse_throttle_state().saved, c.saved) << c.name;
    EXPECT_EQ(speed_->sets, std::vector<int32_t>{c.throttled}) << c.name;
    // A second activation changes nothing.
    ASSERT_TRUE(mouse_throttle_activate(30).ok()) << c.name;
    EXPECT_EQ(speed_->sets.size(), 1u) << c.name;
    ASSERT_TRUE(mouse_throttle_deactivate().ok()) << c.name;
    EXPECT_EQ(speed_->sets, (std::vector<int32_t>{c.throttled, c.saved})) << c.name;
    EXPECT_FALSE(mouse_throttle_state().active) << c.name;
    EXPECT_EQ(mouse_throttle_state().saved, -1) << c.name;
    const bool low = c.speed <= 6 && c.baseline;
    std::string want = (low ? "[MouseThrottle] Current speed (4) is low, using baseline (10) as original\n" : "") +
                       std::string(c.line) + "\n[MouseThrottle] Deactivated: restored speed to " +
                       std::to_string(c.saved) + "\n";
    EXPECT_EQ(console_.out(), want) << c.name;
  }
  // A deactivation that cannot set the speed leaves the throttle on.
  reset_state(std::nullopt);
  ASSERT_TRUE(mouse_throttle_activate(70).ok());
  speed_->fail_set = true;
  EXPECT_EQ(mouse_throttle_deactivate().error(), "refused");
  EXPECT_TRUE(mouse_throttle_state().active);
}

TEST_F(Throttle, ForceRestoreDeactivatesOrRepairsAStuckSpeedFromTheBaseline) {
  struct Case {
    const char* name;
    bool active;
    int32_t speed;
    std::optional<int32_t> baseline;
    std::vector<int32_t> sets;
    const char* out;
  } cases[] = {
      {"stuck at 5 with baseline 12", false, 5, 12, {12},
       "[MouseThrottle] Detected stuck throttled speed (5), restoring to baseline (12)\n"},
      {"7 is not stuck", false, 7, 12, {}, ""},
      {"stuck without a baseline", false, 5, std::nullopt, {}, ""},
      {"active: deactivates", true, 3, 12, {9}, "[MouseThrottle] Deactivated: restored speed to 9\n"},
  };
  for (const auto& c : cases) {
    reset_state(c.baseline);
    if (c.active) {
      mouse_throttle_state().active = true;
      mouse_throttle_state().saved = 9;
    }
    speed_->speed = c.speed;
    speed_->sets.clear();
    console_.clear();
    mouse_throttle_force_restore();
    EXPECT_EQ(speed_->sets, c.sets) << c.name;
    EXPECT_EQ(console_.out(), c.out) << c.name;
    EXPECT_FALSE(mouse_throttle_state().active) << c.name;
  }
  reset_state(12);
  speed_->speed = 3;
  speed_->fail_set = true;
  console_.clear();
  mouse_throttle_force_restore();
  EXPECT_EQ(console_.err(), "[MouseThrottle] Failed to restore from baseline: refused\n");
}

TEST_F(Throttle, TheEmergencyReleaseOfSyntheticModifiersPutsTheSpeedBack) {
  // As start-up wires it: the platform layer's release reaches the throttle.
  lib::wire_platform();
  reset_state(std::nullopt);
  speed_->speed = 10;
  ASSERT_TRUE(mouse_throttle_activate(70).ok());
  ASSERT_EQ(speed_->sets, std::vector<int32_t>{3});
  platform::macos::synthetic_modifiers_emergency_release();
  EXPECT_EQ(speed_->sets, (std::vector<int32_t>{3, 10}));
  EXPECT_FALSE(mouse_throttle_state().active);
  EXPECT_EQ(speed_->speed, 10);
}

TEST_F(Throttle, OnThisPlatformEveryJobReportsThatSpeedControlIsUnavailable) {
  set_pointer_speed_source(nullptr);
  reset_state(10);
  mouse_throttle_activate_job(70);
  mouse_throttle_dual_activate_job(70);
  mouse_throttle_deactivate_job();
  mouse_throttle_dual_deactivate_job();
  mouse_throttle_force_restore();
  EXPECT_EQ(console_.err(),
            "[MouseThrottle] Activation error: Mouse speed control not available on this platform\n"
            "[MouseThrottle] Dual-click activation error: Mouse speed control not available on this platform\n");
  EXPECT_EQ(console_.out(), "");
  EXPECT_FALSE(mouse_throttle_state().active);
}

// The router's steps, with the settings in a data folder of the test's own.
class ThrottleTrigger : public Throttle {
 protected:
  void SetUp() override {
    Throttle::SetUp();
    data_root_.emplace(root_.path());
    std::filesystem::create_directories(root_.path() / "quillex");
    settings::settings_store_reset_for_testing();
    auto s = settings::settings_current();
    ASSERT_TRUE(s.ok());
    s->mouseThrottleEnabled = true;
    s->mouseThrottleTriggerKey = "F8";
    s->mouseThrottleReduction = 50;
    ASSERT_TRUE(settings::settings_commit(*s).ok());
    ASSERT_TRUE(keyboard::hook_worker_pool_start().ok());
    throttle_trigger().key_active = false;
    throttle_trigger().dual_latch = 0;
  }
  void TearDown() override {
    keyboard::hook_worker_pool_wait_idle();
    settings::settings_store_reset_for_testing();
    data_root_.reset();
    Throttle::TearDown();
  }
  keyboard::Verdict key(platform::macos::Key k, bool down) {
    platform::macos::HookEvent e{std::nullopt, {}, platform::macos::KeyPress{k}};
    keyboard::KeyCtx c{k, e, st_, flags_};
    auto v = down ? mouse_throttle_trigger_down(c) : mouse_throttle_trigger_up(c);
    keyboard::hook_worker_pool_wait_idle();
    return v;
  }
  // The router's held flags as its own steps keep them, then the step.
  keyboard::Verdict press(platform::macos::Button b) {
    (b == platform::macos::Button::Left ? st_.left_held : st_.right_held) = true;
    bool swallowed = st_.left_held && st_.right_held && mouse_throttle_dual_press(b);
    keyboard::hook_worker_pool_wait_idle();
    return swallowed ? keyboard::Verdict::Swallow : keyboard::Verdict::Continue;
  }
  keyboard::Verdict release(platform::macos::Button b) {
    (b == platform::macos::Button::Left ? st_.left_held : st_.right_held) = false;
    keyboard::ButtonCtx c{b, st_, flags_};
    auto v = throttle_dual_latch_release(c);
    keyboard::hook_worker_pool_wait_idle();
    return v;
  }
  quillon::testing::TempDir root_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
  keyboard::HookState st_;
  keyboard::HookFlags flags_;
};

using platform::macos::Button;
using platform::macos::Key;
using keyboard::Verdict;

TEST_F(ThrottleTrigger, TheTriggerKeyHoldsTheThrottleOnceAndOtherKeysPass) {
  EXPECT_EQ(key(Key::KeyA, true), Verdict::Continue);
  EXPECT_EQ(key(Key::F8, true), Verdict::Swallow);
  EXPECT_EQ(speed_->sets, std::vector<int32_t>{5});
  EXPECT_EQ(key(Key::F8, true), Verdict::Swallow) << "auto-repeat";
  EXPECT_EQ(speed_->sets.size(), 1u);
  EXPECT_EQ(key(Key::F8, false), Verdict::Swallow);
  EXPECT_EQ(speed_->sets, (std::vector<int32_t>{5, 10}));
  EXPECT_FALSE(mouse_throttle_state().active);
}

TEST_F(ThrottleTrigger, ADualClickLatchesTheThrottleUntilBothButtonsAreUp) {
  struct Step {
    bool press;
    Button button;
    Verdict verdict;
    std::vector<int32_t> sets;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"right completes: its release is swallowed, the left one passes",
       {{true, Button::Left, Verdict::Continue, {}},
        {true, Button::Right, Verdict::Swallow, {5}},
        {false, Button::Left, Verdict::Continue, {5}},
        {false, Button::Right, Verdict::Swallow, {5, 10}}}},
      {"left completes: both releases are swallowed",
       {{true, Button::Right, Verdict::Continue, {}},
        {true, Button::Left, Verdict::Swallow, {5}},
        {false, Button::Right, Verdict::Swallow, {5}},
        {false, Button::Left, Verdict::Swallow, {5, 10}}}},
  };
  for (const auto& c : cases) {
    speed_->sets.clear();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const auto& s = c.steps[i];
      EXPECT_EQ(s.press ? press(s.button) : release(s.button), s.verdict) << c.name << " step " << i;
      EXPECT_EQ(speed_->sets, s.sets) << c.name << " step " << i;
    }
    EXPECT_EQ(throttle_trigger().dual_latch.load(), 0) << c.name;
  }
}

TEST_F(ThrottleTrigger, TheKeyAndTheDualClickLeaveTheThrottleOnWhileTheOtherHoldsIt) {
  EXPECT_EQ(key(Key::F8, true), Verdict::Swallow);
  EXPECT_EQ(press(Button::Left), Verdict::Continue);
  EXPECT_EQ(press(Button::Right), Verdict::Swallow);
  EXPECT_EQ(key(Key::F8, false), Verdict::Swallow);
  EXPECT_TRUE(mouse_throttle_state().active) << "the dual click still holds it";
  EXPECT_EQ(release(Button::Left), Verdict::Continue);
  EXPECT_EQ(release(Button::Right), Verdict::Swallow);
  EXPECT_FALSE(mouse_throttle_state().active);

  // The reset of transient input ends both holds and puts the speed back.
  EXPECT_EQ(key(Key::F8, true), Verdict::Swallow);
  EXPECT_TRUE(mouse_throttle_state().active);
  mouse_throttle_trigger_reset();
  EXPECT_FALSE(throttle_trigger().key_active);
  EXPECT_FALSE(mouse_throttle_state().active);
  EXPECT_EQ(speed_->sets.back(), 10);
}

}  // namespace
