#include "mouse_gestures/router_steps.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/logger.h"
#include "core/clock.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/key_names.h"
#include "keyboard/pointer_cache.h"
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

void post_finish() {
  keyboard::hook_worker_post([] { gesture_capture().finish(); });
}

// A dual trigger's first press: replayed when no partner comes in 80 ms.
void dual_check_spawn(uint64_t counter, mac::Button b) {
  auto started = keyboard::hook_short_threads().spawn([counter, b] {
    core::clock().sleep_for(std::chrono::milliseconds(kDualPartnerMs));
    gesture_capture().dual_check(counter, b);
  });
  if (!started) gesture_capture().dual_check(counter, b);  // no wait: the press goes through now
}

}  // namespace

// The repeats of a capture's trigger keys, and of a chord capture's keys
// still down after it, are swallowed also while another thread is typing
// (the gesture's own text action among them, which starts as the chord's
// first key comes up): the repeats of a key still held from the gesture
// never reach the application.
Verdict gesture_held_keys_down(keyboard::KeyCtx& c) {
  return gesture_capture().held_after_press(c.key) ? Verdict::Swallow : Verdict::Continue;
}

Verdict gesture_held_keys_up(keyboard::KeyCtx& c) {
  gesture_capture().held_after_release(c.key);
  return Verdict::Continue;
}

Verdict gesture_chord_release(keyboard::KeyCtx& c) {
  if (gesture_capture().chord_key_released(c.key)) post_finish();
  return Verdict::Continue;
}

Verdict gesture_key_down(keyboard::KeyCtx& c) {
  auto& cap = gesture_capture();
  if (!cap.active()) return Verdict::Continue;
  if (cap.has_trigger_key(c.key)) {
    cap.note_trigger_activity();
    return Verdict::Swallow;
  }
  keyboard::hook_worker_post([] { gesture_capture().abort(); });
  return c.key == mac::Key::Escape ? Verdict::Swallow : Verdict::Continue;
}

Verdict gesture_key_trigger(keyboard::KeyCtx& c) {
  auto& cap = gesture_capture();
  if (cap.active() || !cap.trigger_ready()) return Verdict::Continue;
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return Verdict::Continue;
  const settings::Settings& s = **snap;
  if (!s.mouseGesturesEnabled || s.mouseGesturesTriggerMode != "key" || !s.mouseGesturesTriggerKey) return Verdict::Continue;
  auto key = keyboard::key_name_parse(*s.mouseGesturesTriggerKey);
  if (!key || *key != c.key || !front_app_allows_gestures(s)) return Verdict::Continue;
  cap.start(GestureTriggerKind::Key, {c.key}, to_i32(c.st.pointer_x), to_i32(c.st.pointer_y), s.mouseGesturesShowTrail,
            s.mouseGesturesLivePreview);
  return Verdict::Swallow;
}

Verdict gesture_key_release(keyboard::KeyCtx& c) {
  auto& cap = gesture_capture();
  if (cap.state() != 1 || !cap.has_trigger_key(c.key)) return Verdict::Continue;
  post_finish();
  return Verdict::Swallow;
}

Verdict gesture_button_press(keyboard::ButtonCtx& c) {
  auto& cap = gesture_capture();
  if (cap.take_expected_click(true, c.button)) return Verdict::Continue;  // our own replay
  if (cap.active()) keyboard::hook_worker_post([] { gesture_capture().abort(); });
  if (c.st.ctrl_held || c.st.alt_held || cap.active() || !cap.trigger_ready()) return Verdict::Continue;
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return Verdict::Continue;
  const settings::Settings& s = **snap;
  if (!s.mouseGesturesEnabled) return Verdict::Continue;
  const std::string& mode = s.mouseGesturesTriggerMode;
  const bool dual = mode == "dual" && (c.button == mac::Button::Left || c.button == mac::Button::Right);
  if (!dual && !(mode == "middle" && c.button == mac::Button::Middle) &&
      !(mode == "right" && c.button == mac::Button::Right))
    return Verdict::Continue;
  if (!front_app_allows_gestures(s)) return Verdict::Continue;
  const int32_t x = to_i32(c.st.pointer_x), y = to_i32(c.st.pointer_y);
  if (!dual) {
    cap.start(c.button == mac::Button::Middle ? GestureTriggerKind::Middle : GestureTriggerKind::Right, {}, x, y,
              s.mouseGesturesShowTrail, s.mouseGesturesLivePreview);
    return Verdict::Swallow;
  }
  // Both buttons: the second within 80 ms of the first starts the capture.
  if (cap.dual_take_partner(c.button)) {
    cap.start(GestureTriggerKind::Dual, {}, x, y, s.mouseGesturesShowTrail, s.mouseGesturesLivePreview);
    return Verdict::Swallow;
  }
  if (cap.dual_pending()) return Verdict::Continue;
  dual_check_spawn(cap.dual_arm(c.button), c.button);
  return Verdict::Swallow;
}

Verdict gesture_button_release(keyboard::ButtonCtx& c) {
  auto& cap = gesture_capture();
  if (cap.take_expected_click(false, c.button)) return Verdict::Continue;  // our own replay
  if (c.button != mac::Button::Middle || !cap.middle_release_pending()) return Verdict::Continue;
  cap.release_flag_clear(c.button);
  if (cap.active()) post_finish();
  return Verdict::Swallow;
}

Verdict gesture_buttons_release(keyboard::ButtonCtx& c) {
  if (c.button != mac::Button::Left && c.button != mac::Button::Right) return Verdict::Continue;
  auto& cap = gesture_capture();
  // The pending dual button released before its partner came: a click.
  bool ours = cap.dual_release(c.button);
  if (!ours && cap.release_pending(c.button)) {
    cap.release_flag_clear(c.button);
    ours = true;
  }
  (void)keyboard::release_held(c);
  if (!ours) return Verdict::Continue;
  if (cap.active()) post_finish();
  return Verdict::Swallow;
}

void gesture_chord_start(std::vector<mac::Key> pressed) {
  auto& cap = gesture_capture();
  auto snap = settings::settings_snapshot();
  const bool allowed = !cap.active() && cap.trigger_ready() && !pressed.empty() && snap.ok() &&
                       (*snap)->mouseGesturesEnabled && !(*snap)->mouseGesturesChordDisabled &&
                       front_app_allows_gestures(**snap);
  if (!allowed) {
    app::session_log_line(app::LogLevel::Debug, kGesturesLogTarget, "chord trigger refused by a gate");
    return;
  }
  const auto [x, y] = keyboard::pointer_location_cached();
  cap.start(GestureTriggerKind::Chord, std::move(pressed), x, y, (*snap)->mouseGesturesShowTrail,
            (*snap)->mouseGesturesLivePreview);
}

Verdict gesture_pointer_move(keyboard::MoveCtx& c) {
  auto& cap = gesture_capture();
  if (cap.active()) cap.add_point(to_i32(c.x), to_i32(c.y));
  return Verdict::Continue;
}

void gesture_watchdog_pass() { gesture_capture().watchdog_pass(); }

void gesture_force_abort() { gesture_capture().force_abort(); }

}  // namespace quillon::mouse_gestures
