// Time between the person's keys is measured by when they happened, not by
// when the router got to them: on a busy machine events wait before their
// routing, and unevenly. Each row stamps its events as the keyboard makes
// them, lets the clock run on before routing some of them (the router held
// up), and checks the decision a quiet machine would have made.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pipeline_fixture.h"
#include "platform/host/caps_lock.h"
#include "image_paster/image_paster_state.h"
#include "support/console_capture.h"

namespace keyboard_testing {
namespace {

namespace mac = platform::macos;
using std::chrono::milliseconds;

// A tape: stamp an event now, let time pass, or route what is stamped.
struct Op {
  enum What { Stamp, Wait, Route } what;
  mac::HookEventKind kind{};
  int ms = 0;
};
Op down(Key k) { return {Op::Stamp, mac::KeyPress{k}}; }
Op up(Key k) { return {Op::Stamp, mac::KeyRelease{k}}; }
Op wait(int ms) { return {Op::Wait, {}, ms}; }
Op route() { return {Op::Route}; }

class LateRouting : public PipelineTest {
 protected:
  void play(const std::vector<Op>& tape) {
    std::vector<HookEvent> stamped;
    auto route_stamped = [&] {
      for (const auto& e : stamped) (void)hook_sidecar_dispatch(e);
      stamped.clear();
    };
    for (const auto& op : tape) {
      switch (op.what) {
        case Op::Stamp: {
          HookEvent e = event(op.kind);
          e.happened = clock_->now();
          stamped.push_back(std::move(e));
          break;
        }
        case Op::Wait: clock_->advance(milliseconds(op.ms)); break;
        case Op::Route: route_stamped(); break;
      }
    }
    route_stamped();
  }
};

TEST_F(LateRouting, ShiftWindowsAreMeasuredBetweenThePresses) {
  change_settings([](settings::Settings& s) {
    s.capsLockAsEnter = true;
    s.capsLockToggleMethod = "double_tap_shift";
  });
  const std::string emergency = "[Emergency] Both Shift keys detected - releasing all modifiers";
  const std::string double_tap = "[PowerUser] Double-tap shift detected (left side)! Toggling actual CapsLock";
  struct Row {
    const char* what;
    std::vector<Op> tape;
    bool emergency, caps_lock;
  } rows[] = {
      {"both Shift keys 20 ms apart, the second routed 300 ms late: the emergency release",
       {down(Key::ShiftLeft), route(), wait(20), down(Key::ShiftRight), wait(300), route(), up(Key::ShiftLeft),
        up(Key::ShiftRight)},
       true, false},
      {"both Shift keys 300 ms apart, routed together: none",
       {down(Key::ShiftLeft), wait(300), down(Key::ShiftRight), route(), up(Key::ShiftLeft), up(Key::ShiftRight)},
       false, false},
      {"Shift tapped twice 150 ms apart, the second tap routed 400 ms late: Caps Lock toggles",
       {down(Key::ShiftLeft), up(Key::ShiftLeft), route(), wait(150), down(Key::ShiftLeft), up(Key::ShiftLeft),
        wait(400)},
       false, true},
      {"Shift tapped twice 400 ms apart, routed together: no double tap",
       {down(Key::ShiftLeft), up(Key::ShiftLeft), wait(400), down(Key::ShiftLeft), up(Key::ShiftLeft)}, false,
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    hook_state_reset_for_testing();
    platform::host::caps_lock_reset();
    clock_->advance(std::chrono::seconds(2));  // a rest before each row
    quillon::testing::ConsoleCapture console;
    play(row.tape);
    drain();
    EXPECT_EQ(console.out().find(emergency) != std::string::npos, row.emergency) << console.out();
    EXPECT_EQ(console.err().find(double_tap) != std::string::npos, row.caps_lock) << console.err();
    EXPECT_EQ(platform::host::caps_lock_hid_state(), row.caps_lock);
  }
  platform::host::caps_lock_reset();  // the later tests type with the lock off
}

// The image paster's double click (which pastes its text) as a row for the
// clicks: the window lies between the two presses.
TEST_F(LateRouting, DoubleClicksAreMeasuredBetweenThePresses) {
  const Op left_down{Op::Stamp, mac::ButtonPress{mac::Button::Left}};
  const Op left_up{Op::Stamp, mac::ButtonRelease{mac::Button::Left}};
  struct Row {
    const char* what;
    std::vector<Op> tape;
    bool pastes;
  } rows[] = {
      {"two clicks 100 ms apart, the second routed 600 ms late: a double click",
       {left_down, left_up, route(), wait(100), left_down, left_up, wait(600)}, true},
      {"two clicks 600 ms apart, routed together: none", {left_down, left_up, wait(600), left_down, left_up}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    image_paster::image_paster_reset_for_testing();
    image_paster::image_paster_arm("recognised");
    clock_->advance(std::chrono::seconds(2));
    quillon::testing::ConsoleCapture console;
    play(row.tape);
    drain();
    EXPECT_EQ(console.out().find("[ImagePaster] Double-click detected") != std::string::npos, row.pastes)
        << console.out();
    EXPECT_EQ(image_paster::image_paster_active(), !row.pastes);
  }
  image_paster::image_paster_reset_for_testing();
}

// An event without a time stamp is taken as happening at its routing.
TEST_F(LateRouting, AnEventWithoutATimeStampCountsFromItsRouting) {
  quillon::testing::ConsoleCapture console;
  clock_->advance(std::chrono::seconds(2));
  press(Key::ShiftLeft);
  clock_->advance(milliseconds(300));
  press(Key::ShiftRight);
  release(Key::ShiftLeft);
  release(Key::ShiftRight);
  clock_->advance(std::chrono::seconds(2));
  press(Key::ShiftLeft);
  clock_->advance(milliseconds(20));
  press(Key::ShiftRight);
  release(Key::ShiftLeft);
  release(Key::ShiftRight);
  drain();
  const std::string emergency = "[Emergency] Both Shift keys detected";
  const auto first = console.out().find(emergency);
  ASSERT_NE(first, std::string::npos) << console.out();
  EXPECT_EQ(console.out().find(emergency, first + 1), std::string::npos) << console.out();
}

}  // namespace
}  // namespace keyboard_testing
