// The program's gesture ports and capture: the frontmost application, the
// click replay posted on a short thread, the two-note cue, the action
// threads, the store's recognition snapshot and the event source's buttons.
#include <chrono>

#include "core/clock.h"
#include "keyboard/hook_worker_pool.h"
#include "mouse_gestures/capture.h"
#include "mouse_gestures/gesture_action.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/pointer/pointer_buttons.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "typing_feedback/musical_notes.h"

namespace quillon::mouse_gestures {

namespace mac = platform::macos;
using namespace std::chrono_literals;

namespace {

constexpr auto kReplayHold = 10ms;
constexpr auto kCueGap = 90ms;

void post_click(mac::Button b) {
  (void)keyboard::hook_short_threads().spawn([b] {
    mac::SyntheticInputScope synthetic;
    (void)mac::inject_post_input(mac::ButtonPress{b});
    core::clock().sleep_for(kReplayHold);
    (void)mac::inject_post_input(mac::ButtonRelease{b});
  });
}

void outcome_cue(bool fired) {
  (void)keyboard::hook_short_threads().spawn([fired] {
    typing_feedback::musical_notes_play(fired ? "h" : "o");
    core::clock().sleep_for(kCueGap);
    typing_feedback::musical_notes_play(fired ? "o" : "h");
  });
}

}  // namespace

GesturePorts gesture_program_ports() {
  GesturePorts p;
  p.frontmost_exe = mac::frontmost_app_exe_name;
  p.post_click = post_click;
  p.outcome_cue = outcome_cue;
  p.run_action = [](const settings::ChordAction& a) { (void)gesture_action_spawn(a); };
  p.gestures = mouse_gestures_snapshot;
  p.buttons_down = mac::pointer_buttons_down;
  return p;
}

GestureCapture& gesture_capture() {
  static auto* c = new GestureCapture(gesture_program_ports());
  return *c;
}

}  // namespace quillon::mouse_gestures
