// The person's keys, clicks and moves reach every feature through the router
// also while another thread injects the system's own input: that input is
// marked and never routed, so the injecting state says nothing about the
// event being routed. Each row sets a feature up, routes the person's input
// with a second thread holding the injecting state raised, and checks that
// the feature took it as it takes it on a quiet machine.
#include <gtest/gtest.h>

#include <functional>
#include <semaphore>
#include <thread>

#include "chains/chain_runner_state.h"
#include "platform/host/caps_lock.h"
#include "mouse_gestures/capture.h"
#include "pipeline_fixture.h"
#include "platform/macos/inject/synthetic_input.h"
#include "power_user/state.h"
#include "support/console_capture.h"

namespace keyboard_testing {
namespace {

namespace mac = platform::macos;
using mouse_gestures::gesture_capture;
using mouse_gestures::gesture_capture_renew;

// A second thread with the injecting state raised for the object's life, as
// a delivery or a mode's own operation holds it while it types or clicks.
class OtherThreadInjects {
 public:
  OtherThreadInjects()
      : thread_([this] {
          mac::SyntheticInputScope typing;
          raised_.release();
          done_.acquire();
        }) {
    raised_.acquire();
  }
  ~OtherThreadInjects() {
    done_.release();
    thread_.join();
  }

 private:
  std::binary_semaphore raised_{0}, done_{0};
  std::thread thread_;
};

class OwnInput : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    gesture_capture_renew();
    // The capture counts its own time from its creation: well past it.
    clock_->advance(std::chrono::seconds(10));
  }
  void TearDown() override {
    gesture_capture_renew();
    PipelineTest::TearDown();
  }
  bool move(double x, double y) { return hook_sidecar_dispatch(event(mac::MouseMove{x, y})); }
};

struct Row {
  const char* what;
  std::function<void(settings::Settings&)> settings;
  std::function<void()> setup;
  std::vector<Key> held;  // pressed before the key and released after it
  Key key;
  bool swallowed;
  std::function<void()> check;  // after the pool's jobs ran
  std::function<void()> undo;
};

TEST_F(OwnInput, ThePersonsKeysReachTheirFeatureWhileAnotherThreadInjects) {
  std::optional<uint64_t> chain;
  uint64_t captures = 0;
  const Row rows[] = {
      {"a backslash typed as Backspace",
       [](settings::Settings& s) { s.pipeAsBackspace = true; }, nullptr,
       {}, Key::BackSlash, true, nullptr, nullptr},
      {"Control+C copies the line",
       [](settings::Settings& s) {
         s.smartEditorToolsEnabled = true;
         s.lineCopyEnabled = true;
       },
       nullptr,
       {Key::ControlLeft}, Key::KeyC, true, nullptr, nullptr},
      {"the selfish mode shortcut",
       [](settings::Settings& s) {
         s.selfishModeEnabled = true;
         s.selfishModeShortcut = "Ctrl+Alt+S";
       },
       nullptr,
       {Key::ControlLeft, Key::Alt}, Key::KeyS, true, nullptr, nullptr},
      {"the modal editing shortcut",
       [](settings::Settings& s) {
         s.madnessModeEnabled = true;
         s.madnessModeShortcut = "Ctrl+Alt+M";
         s.madnessModeTriggerMode = "toggle";
       },
       nullptr,
       {Key::ControlLeft, Key::Alt}, Key::KeyM, true, nullptr, nullptr},
      {"Space in power-user navigation",
       nullptr, [] { power_user::power_user_state().active.store(true); },
       {}, Key::Space, true, nullptr, [] { power_user::power_user_state().active.store(false); }},
      {"the gesture trigger key starts a capture",
       [](settings::Settings& s) {
         s.mouseGesturesEnabled = true;
         s.mouseGesturesTriggerMode = "key";
         s.mouseGesturesTriggerKey = "F9";
         s.mouseGesturesShowTrail = false;
       },
       [&] { captures = gesture_capture().captures(); },
       {}, Key::F9, true, [&] { EXPECT_GT(gesture_capture().captures(), captures) << "a capture started"; },
       [] { gesture_capture_renew(); }},
      {"Escape ends a running capture",
       nullptr, [] { gesture_capture().start(mouse_gestures::GestureTriggerKind::Middle, {}, 10, 10, false); },
       {}, Key::Escape, true, [] { EXPECT_FALSE(gesture_capture().active()); },
       [] { gesture_capture_renew(); }},
      {"a key stops a running chain",
       nullptr, [&] { chain = chains::chain_run_claim(); },
       {}, Key::KeyA, false,
       [&] {
         ASSERT_TRUE(chain);
         EXPECT_NE(chains::chain_generation().load(), *chain) << "the chain was asked to stop";
       },
       [] { chains::chain_run_end(); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.settings) change_settings(r.settings);
    if (r.setup) r.setup();
    clock_->advance(std::chrono::milliseconds(500));
    {
      OtherThreadInjects typing;
      ASSERT_TRUE(mac::synthetic_input_state().active.load());
      for (Key k : r.held) press(k);
      EXPECT_EQ(press(r.key), r.swallowed);
      release(r.key);
      for (auto it = r.held.rbegin(); it != r.held.rend(); ++it) release(*it);
    }
    drain();
    if (r.check) r.check();
    if (r.undo) r.undo();
  }
}

// A capture's trail follows the person's pointer while another thread
// injects (the program's own pointer moves are marked and never routed).
TEST_F(OwnInput, ThePersonsPointerDrawsTheGestureTrailWhileAnotherThreadInjects) {
  gesture_capture().start(mouse_gestures::GestureTriggerKind::Middle, {}, 10, 10, false);
  {
    OtherThreadInjects typing;
    move(40, 10);
    move(80, 10);
  }
  EXPECT_EQ(gesture_capture().points().size(), 3u);
}

// Shift's double tap (Caps Lock's toggle) needs the first tap's release time,
// which the router records for the person's Shift whatever another thread is
// typing.
TEST_F(OwnInput, ThePersonsShiftDoubleTapTogglesCapsLockWhileAnotherThreadInjects) {
  change_settings([](settings::Settings& s) {
    s.capsLockAsEnter = true;
    s.capsLockToggleMethod = "double_tap_shift";
  });
  quillon::testing::ConsoleCapture console;
  {
    OtherThreadInjects typing;
    press(Key::ShiftLeft);
    release(Key::ShiftLeft);
    clock_->advance(std::chrono::milliseconds(150));
    press(Key::ShiftLeft);
    release(Key::ShiftLeft);
  }
  drain();
  EXPECT_NE(console.err().find("[PowerUser] Double-tap shift detected (left side)! Toggling actual CapsLock"),
            std::string::npos)
      << console.err();
  EXPECT_TRUE(platform::host::caps_lock_hid_state());
  platform::host::caps_lock_reset();  // the later tests type with the lock off
}

}  // namespace
}  // namespace keyboard_testing
