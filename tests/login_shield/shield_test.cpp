// The automatic login's shield through the router and the vault module, the
// watchdog's part, and the both-Shift emergency release outside the shield.
#include "option_fixture.h"

#include <atomic>
#include <future>
#include <thread>

#include "autologin_player/autologin_player.h"
#include "support/console_capture.h"
#include "keyboard/input_watchdog.h"
#include "halfqwerty/key_substitutions.h"
#include "keyboard/modal_layer.h"

namespace optkey_testing {
namespace {

namespace vault = quillon::vault;
using quillon::platform::macos::Button;

constexpr char kEmergencyLine[] = "[Emergency] Both Shift keys detected - releasing all modifiers\n";

class Shield : public OptionTest {
 protected:
  static uint32_t ignored() { return vault::autologin_shield().ignored_inputs.load(); }
  static bool aborted() { return vault::autologin_shield().abort_requested.load(); }
  bool click(Button b) {
    bool swallowed = hook_sidecar_dispatch(event(quillon::platform::macos::ButtonPress{b}));
    hook_sidecar_dispatch(event(quillon::platform::macos::ButtonRelease{b}));
    return swallowed;
  }
  quillon::testing::ConsoleCapture console_;
};

TEST_F(Shield, PressesAreSwallowedAndCountedOnceEach) {
  vault::autologin_shield_arm();
  EXPECT_TRUE(press(Key::KeyA));
  EXPECT_TRUE(press(Key::KeyA));  // auto-repeat
  EXPECT_TRUE(hook_sidecar_dispatch(event(quillon::platform::macos::ButtonPress{Button::Left})));
  EXPECT_EQ(ignored(), 2u);
  EXPECT_TRUE(release(Key::KeyA));
  EXPECT_TRUE(hook_sidecar_dispatch(event(quillon::platform::macos::ButtonRelease{Button::Left})));
  EXPECT_FALSE(vault::autologin_shield().swallow_releases.load());
  EXPECT_TRUE(posted().keys.empty());
  EXPECT_TRUE(key_buffer_read().empty());  // nothing reached the typing path
}

TEST_F(Shield, BothShiftsWithinAHundredMillisecondsStopTheLogin) {
  for (int gap : {100, 101}) {
    vault::shield_state_reset();
    vault::autologin_shield_run_start();
    console_.clear();
    vault::autologin_shield_arm();
    EXPECT_TRUE(press(Key::ShiftLeft));
    advance(gap);
    EXPECT_TRUE(press(Key::ShiftRight)) << gap;
    const bool stopped = gap <= 100;
    EXPECT_EQ(aborted(), stopped) << gap;
    EXPECT_EQ(vault::autologin_shield_active(), !stopped) << gap;
    EXPECT_EQ(console_.out().find(kEmergencyLine) != std::string::npos, stopped) << gap;
    EXPECT_EQ(ignored(), stopped ? 0u : 2u) << gap;
    release(Key::ShiftLeft);
    release(Key::ShiftRight);
  }
  EXPECT_EQ(log_.count("autologin", "shield: both Shifts — emergency release, login stopped"), 1);
}

TEST_F(Shield, ReleasesOfShieldedPressesStaySwallowedAfterTheShield) {
  vault::autologin_shield_arm();
  EXPECT_TRUE(press(Key::KeyQ));
  EXPECT_TRUE(hook_sidecar_dispatch(event(quillon::platform::macos::ButtonPress{Button::Right})));
  vault::autologin_shield_release();
  EXPECT_FALSE(press(Key::KeyW));  // after the shield: untouched
  EXPECT_FALSE(release(Key::KeyW));
  EXPECT_TRUE(release(Key::KeyQ));
  EXPECT_TRUE(hook_sidecar_dispatch(event(quillon::platform::macos::ButtonRelease{Button::Right})));
  EXPECT_FALSE(vault::autologin_shield().swallow_releases.load());
}

TEST_F(Shield, EscapeStopsTheLogin) {
  vault::autologin_shield_arm();
  EXPECT_TRUE(press(Key::Escape));
  EXPECT_TRUE(aborted());
  EXPECT_FALSE(vault::autologin_shield_active());
  EXPECT_EQ(ignored(), 0u);
  EXPECT_TRUE(release(Key::Escape));
  EXPECT_EQ(log_.count("autologin", "shield: Esc — stopping the login"), 1);
}

TEST_F(Shield, TheWatchdogLowersAnExpiredShieldOnceAndForgetsLeftovers) {
  vault::autologin_shield_arm();
  EXPECT_TRUE(press(Key::KeyZ));
  advance(7999);
  quillon::keyboard::input_watchdog_pass();
  EXPECT_TRUE(vault::autologin_shield_active());
  advance(1);
  quillon::keyboard::input_watchdog_pass();
  quillon::keyboard::input_watchdog_pass();
  EXPECT_FALSE(vault::autologin_shield_active());
  EXPECT_EQ(log_.count("autologin", "shield: deadline expired without its run ending — lowered"), 1);
  advance(10000);
  quillon::keyboard::input_watchdog_pass();
  EXPECT_EQ(vault::autologin_shield_held_keys().size(), 1u);
  advance(1);
  quillon::keyboard::input_watchdog_pass();
  EXPECT_TRUE(vault::autologin_shield_held_keys().empty());
  EXPECT_FALSE(release(Key::KeyZ));  // forgotten: the release goes to the application
}

// Outside the shield: both Shift keys less than 100 ms apart let go of every
// hold and chord that was set beforehand.
TEST_F(Shield, BothShiftsOutsideTheShieldReleaseEverything) {
  struct Held {
    std::string name;
    std::function<void()> set;
    std::function<bool()> still;
  };
  auto* shared = quillon::keyboard::hook_shared();
  const std::vector<Held> held = {
      {"control", [&] { press(Key::ControlLeft); }, [&] { return shared->state.ctrl_held; }},
      {"inverter", [] { quillon::halfqwerty::inverter_active() = true; }, [] { return quillon::halfqwerty::inverter_active().load(); }},
      {"chord", [] { kb::modal_layer_state().latch_right = true; },
       [] { return kb::modal_layer_state().latch_right.load(); }},
      {"left_button", [&] { shared->state.left_held = true; }, [&] { return shared->state.left_held; }},
      {"shield_leftover", [&] {
         vault::autologin_shield_arm();
         press(Key::KeyK);
         vault::autologin_shield_release();
       },
       [] { return !vault::autologin_shield_held_keys().empty(); }},
  };
  for (int gap : {99, 100}) {
    for (const auto& h : held) h.set();
    console_.clear();
    press(Key::ShiftLeft);
    advance(gap);
    press(Key::ShiftRight);
    const bool released = gap < 100;
    EXPECT_EQ(console_.out().find(kEmergencyLine) != std::string::npos, released) << gap;
    for (const auto& h : held) EXPECT_EQ(h.still(), !released) << h.name << " " << gap;
    release(Key::ShiftLeft);
    release(Key::ShiftRight);
    release(Key::ControlLeft);
    quillon::keyboard::reset_transient_input_state();
    shared->state.left_held = false;
    advance(500);
  }
}

// A login run held between its steps by the test while keys come through the
// router: Escape or both Shifts stop it before the next step; other keys are
// swallowed and counted once the run ends.
class ShieldedRun : public Shield {
 protected:
  void TearDown() override {
    quillon::autologin::autologin_step_gate_for_testing(nullptr);
    Shield::TearDown();
  }
  // Starts a run of `steps` that stops at the start of step 1 until resume().
  void start(std::vector<quillon::autologin::AutoLoginStep> steps) {
    quillon::autologin::autologin_step_gate_for_testing([this](size_t i) {
      if (i != 1) return;
      held_ = true;
      resumed_.wait();
    });
    run_ = std::async(std::launch::async, [steps] { return quillon::autologin::autologin_play_sequence(steps, {}); });
    while (!held_) pass_time();
  }
  quillon::autologin::AutoLoginRunResult resume() {
    go_.set_value();
    while (run_.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) pass_time();
    return run_.get();
  }
  void pass_time() {
    advance(5);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::atomic<bool> held_{false};
  std::promise<void> go_;
  std::shared_future<void> resumed_ = go_.get_future().share();
  std::future<quillon::autologin::AutoLoginRunResult> run_;
};

using quillon::autologin::AutoLoginOutcome;
using quillon::autologin::PressKey;

TEST_F(ShieldedRun, EscapeStopsTheRunBeforeItsNextStep) {
  start({PressKey{"Tab"}, PressKey{"Tab"}, PressKey{"Return"}});
  EXPECT_TRUE(press(Key::Escape));
  auto r = resume();
  EXPECT_EQ(r.outcome, AutoLoginOutcome::UserStopped);
  EXPECT_EQ(r.steps_done, 1u);
  EXPECT_TRUE(release(Key::Escape));  // its key-up is swallowed too
  EXPECT_TRUE(posted().keys.empty());
  EXPECT_EQ(log_.count("autologin", "sequence aborted at step 2/3: user-stopped"), 1);
}

TEST_F(ShieldedRun, KeysTypedMeanwhileAreCountedOnce) {
  start({PressKey{"Tab"}, PressKey{"Tab"}});
  EXPECT_TRUE(tap(Key::KeyA));
  EXPECT_TRUE(tap(Key::KeyB));
  EXPECT_TRUE(tap(Key::KeyC));
  auto r = resume();
  EXPECT_EQ(r.outcome, AutoLoginOutcome::Completed);
  EXPECT_EQ(log_.count("autologin", "shield: 3 key(s)/click(s) ignored during the login"), 1);
  EXPECT_EQ(ignored(), 0u);  // taken by the run
  EXPECT_TRUE(key_buffer_read().empty());
}

// The two Shifts are not counted as ignored keys once they stop the run; a
// key typed before them still is, and the run says so when it ends.
TEST_F(ShieldedRun, BothShiftsCloseTogetherStopTheRun) {
  for (int gap : {80, 150}) {
    SCOPED_TRACE(gap);
    held_ = false;
    go_ = std::promise<void>();
    resumed_ = go_.get_future().share();
    start({PressKey{"Tab"}, PressKey{"Tab"}});
    EXPECT_TRUE(tap(Key::KeyA));
    press(Key::ShiftLeft);
    advance(gap);
    press(Key::ShiftRight);
    auto r = resume();
    const bool stopped = gap == 80;
    EXPECT_EQ(r.outcome, stopped ? AutoLoginOutcome::UserStopped : AutoLoginOutcome::Completed);
    EXPECT_EQ(log_.count("autologin", stopped ? "shield: 1 key(s)/click(s) ignored during the login"
                                              : "shield: 3 key(s)/click(s) ignored during the login"),
              1);
    release(Key::ShiftLeft);
    release(Key::ShiftRight);
    advance(500);
  }
}

// The account's sign-out stops a login being typed: a run inside its wait
// step ends at once, types nothing more, and the stop returns once it has.
TEST_F(ShieldedRun, AStopEndsARunInItsWaitAndTypesNothingMore) {
  using quillon::autologin::TypeText;
  using quillon::autologin::Wait;
  std::atomic<bool> entered{false};
  quillon::autologin::autologin_step_gate_for_testing([&](size_t i) {
    if (i == 0) entered = true;
  });
  auto run = std::async(std::launch::async, [] {
    return quillon::autologin::autologin_play_sequence({Wait{2500}, TypeText{"ANN-LOGIN-TEXT", true, "type_text"}}, {});
  });
  while (!entered) std::this_thread::sleep_for(std::chrono::microseconds(200));
  auto stop = std::async(std::launch::async, [] { return quillon::autologin::autologin_stop("test sign-out"); });
  // Time moves only in small steps: the wait of 2.5 s never runs out.
  int passed = 0;
  while (stop.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && passed < 2000) {
    pass_time();
    passed += 5;
  }
  EXPECT_LT(passed, 2000);
  EXPECT_TRUE(stop.get());
  ASSERT_EQ(run.wait_for(std::chrono::milliseconds(0)), std::future_status::ready) << "ended before the stop returned";
  auto r = run.get();
  EXPECT_EQ(r.outcome, AutoLoginOutcome::UserStopped);
  EXPECT_EQ(r.steps_done, 1u);
  EXPECT_TRUE(posted().keys.empty()) << "no paste was sent";
  EXPECT_TRUE(quillon::autologin::autologin_stop("nothing runs"));
}

}  // namespace
}  // namespace optkey_testing
