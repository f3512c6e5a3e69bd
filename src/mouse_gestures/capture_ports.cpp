// The program's gesture ports and capture: the frontmost application, the
// click and press replays posted on short threads, the two-note cue, the
// action threads, the store's recognition snapshot, the event source's
// buttons, the inverter's trigger key and the trail overlay (drawn and
// hidden on the hook-worker pool).
#include <atomic>
#include <chrono>

#include "core/clock.h"
#include "keyboard/hook_worker_pool.h"
#include "mouse_gestures/capture.h"
#include "mouse_gestures/gesture_action.h"
#include "mouse_gestures/trail_view.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/pointer/pointer_buttons.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "settings/store/settings_store.h"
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

void post_press(mac::Button b) {
  (void)keyboard::hook_short_threads().spawn([b] {
    mac::SyntheticInputScope synthetic;
    (void)mac::inject_post_input(mac::ButtonPress{b});
  });
}

std::optional<std::string> inverter_trigger_key() {
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return std::nullopt;
  return (*snap)->keyboardInverterTriggerKey;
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
  p.post_press = post_press;
  p.inverter_trigger_key = inverter_trigger_key;
  p.trail_request = [] { keyboard::hook_worker_post([] { gesture_trail_render(gesture_capture()); }); };
  p.trail_clear = [] { keyboard::hook_worker_post(gesture_trail_hide); };
  return p;
}

namespace {

std::atomic<GestureCapture*>& program_capture() {
  static std::atomic<GestureCapture*> c{new GestureCapture(gesture_program_ports())};
  return c;
}

}  // namespace

GestureCapture& gesture_capture() { return *program_capture().load(std::memory_order_acquire); }

GestureCapture& gesture_capture_renew() {
  auto* fresh = new GestureCapture(gesture_program_ports());  // the replaced one is kept, never freed
  GestureCapture* previous = program_capture().exchange(fresh, std::memory_order_acq_rel);
  previous->force_abort();
  return *fresh;
}

}  // namespace quillon::mouse_gestures
