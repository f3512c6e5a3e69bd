#include "mouse_gestures/router_steps.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "keyboard/hook_worker_pool.h"
#include "keyboard/key_names.h"
#include "mouse_gestures/capture.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "settings/store/settings_store.h"

namespace quillon::mouse_gestures {

namespace mac = platform::macos;
using keyboard::Verdict;

namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool front_app_allows_gestures(const settings::Settings& s) {
  const int32_t pid = mac::front_pid();
  if (pid != 0 && pid == static_cast<int32_t>(::getpid())) return false;
  const std::string exe = lower(mac::frontmost_app_exe_name());
  return std::none_of(s.mouseGesturesExcludedApps.begin(), s.mouseGesturesExcludedApps.end(),
                      [&](const std::string& e) { return lower(e) == exe; });
}

int32_t to_i32(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

}  // namespace

Verdict gesture_key_down(keyboard::KeyCtx& c) {
  auto& cap = gesture_capture();
  if (c.injecting || !cap.active()) return Verdict::Continue;
  if (cap.has_trigger_key(c.key)) {
    cap.note_trigger_activity();
    return Verdict::Swallow;
  }
  keyboard::hook_worker_post([] { gesture_capture().abort(); });
  return c.key == mac::Key::Escape ? Verdict::Swallow : Verdict::Continue;
}

Verdict gesture_key_trigger(keyboard::KeyCtx& c) {
  auto& cap = gesture_capture();
  if (c.injecting || cap.active() || !cap.trigger_ready()) return Verdict::Continue;
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return Verdict::Continue;
  const settings::Settings& s = **snap;
  if (!s.mouseGesturesEnabled || s.mouseGesturesTriggerMode != "key" || !s.mouseGesturesTriggerKey) return Verdict::Continue;
  auto key = keyboard::key_name_parse(*s.mouseGesturesTriggerKey);
  if (!key || *key != c.key || !front_app_allows_gestures(s)) return Verdict::Continue;
  cap.start(GestureTriggerKind::Key, {c.key}, to_i32(c.st.pointer_x), to_i32(c.st.pointer_y), s.mouseGesturesShowTrail);
  return Verdict::Swallow;
}

Verdict gesture_key_release(keyboard::KeyCtx& c) {
  auto& cap = gesture_capture();
  if (cap.state() != 1 || !cap.has_trigger_key(c.key)) return Verdict::Continue;
  keyboard::hook_worker_post([] { gesture_capture().finish(); });
  return Verdict::Swallow;
}

Verdict gesture_button_press(keyboard::ButtonCtx& c) {
  auto& cap = gesture_capture();
  if (cap.take_expected_click(true, c.button)) return Verdict::Continue;  // our own replay
  if (cap.active() && !c.injecting) keyboard::hook_worker_post([] { gesture_capture().abort(); });
  if (c.injecting || c.st.ctrl_held || c.st.alt_held || cap.active() || !cap.trigger_ready()) return Verdict::Continue;
  if (c.button != mac::Button::Middle && c.button != mac::Button::Right) return Verdict::Continue;
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return Verdict::Continue;
  const settings::Settings& s = **snap;
  if (!s.mouseGesturesEnabled) return Verdict::Continue;
  GestureTriggerKind kind;
  if (s.mouseGesturesTriggerMode == "middle" && c.button == mac::Button::Middle) {
    kind = GestureTriggerKind::Middle;
  } else if (s.mouseGesturesTriggerMode == "right" && c.button == mac::Button::Right) {
    kind = GestureTriggerKind::Right;
  } else {
    return Verdict::Continue;
  }
  if (!front_app_allows_gestures(s)) return Verdict::Continue;
  cap.start(kind, {}, to_i32(c.st.pointer_x), to_i32(c.st.pointer_y), s.mouseGesturesShowTrail);
  return Verdict::Swallow;
}

Verdict gesture_button_release(keyboard::ButtonCtx& c) {
  auto& cap = gesture_capture();
  if (cap.take_expected_click(false, c.button)) return Verdict::Continue;  // our own replay
  const bool ours = (c.button == mac::Button::Middle && cap.middle_release_pending()) ||
                    (c.button == mac::Button::Right && cap.right_release_pending());
  if (!ours) return Verdict::Continue;
  cap.release_flag_clear(c.button);
  if (c.button == mac::Button::Right) c.st.right_held = false;
  if (cap.active()) keyboard::hook_worker_post([] { gesture_capture().finish(); });
  return Verdict::Swallow;
}

Verdict gesture_pointer_move(keyboard::MoveCtx& c) {
  auto& cap = gesture_capture();
  if (!c.injecting && cap.active()) cap.add_point(to_i32(c.x), to_i32(c.y));
  return Verdict::Continue;
}

void gesture_watchdog_pass() { gesture_capture().watchdog_pass(); }

void gesture_force_abort() { gesture_capture().force_abort(); }

}  // namespace quillon::mouse_gestures
