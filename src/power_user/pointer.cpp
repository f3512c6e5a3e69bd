#include "power_user/pointer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>

#include "core/clock.h"
#include "core/console.h"
#include "keyboard/hook_worker_pool.h"
#include "typing_feedback/musical_notes.h"
#include "keyboard/smooth_scroll.h"
#include "platform/macos/ax/window_actions.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/tap/tap_state.h"
#include "power_user/dispatcher.h"
#include "power_user/mode.h"
#include "power_user/state.h"
#include "settings/store/settings_store.h"
#include "shell/app.h"
#include "windows/command_overlay.h"

namespace quillon::power_user {

namespace {

namespace mac = quillon::platform::macos;

constexpr std::chrono::milliseconds kPeriodMin{8}, kPeriodMax{250};

// Directions pressed since the loop's last pass: a tap released before the
// loop got to it still moves the pointer once.
std::atomic<uint8_t> g_nudge_taps{0}, g_drag_taps{0};
// A scroll-layer direction press not yet scrolled for: it scrolls once even
// when its key is up again by the time the loop gets to it.
std::atomic<bool> g_scroll_tap{false};

// A key the loops repeat for counts as held while the keyboard reports it
// down, not merely until its release has been routed: a release routed late
// (the router busy) must not buy another step. A state that cannot be read
// keeps the key.
bool key_down_now(mac::Key key) { return mac::char_key_is_down(key).value_or(true); }

// The held directions whose keys are down now (E up, D down, S left, F right).
uint8_t directions_down(uint8_t directions) {
  static constexpr std::pair<uint8_t, mac::Key::Code> kKeys[] = {
      {kDirUp, mac::Key::KeyE}, {kDirDown, mac::Key::KeyD}, {kDirLeft, mac::Key::KeyS}, {kDirRight, mac::Key::KeyF}};
  uint8_t out = 0;
  for (const auto& [bit, key] : kKeys)
    if ((directions & bit) && key_down_now(key)) out |= bit;
  return out;
}

settings::SettingsRef settings_now() {
  auto snap = settings::settings_snapshot();
  return snap.ok() ? snap.value() : nullptr;
}

bool navigating() {
  auto& st = power_user_state();
  return st.active.load() && !st.dispatched.load();
}

void spawn(const char* name, std::function<void()> fn, std::atomic<bool>& running) {
  if (auto st = power_user_threads().spawn_named(name, std::move(fn)); !st.ok()) {
    running.store(false);
    core::print_err("[PowerUser] Failed to start {}: {}", name, st.error());
  }
}

// The running-flag pattern of the loops: with no work left, clear the flag,
// look again, and go on only when work arrived and the flag could be taken
// back (otherwise another loop owns it now).
bool keep_running(const std::function<bool()>& has_work, std::atomic<bool>& running) {
  if (has_work()) return true;
  running.store(false);
  if (!has_work()) return false;
  bool idle = false;
  return running.compare_exchange_strong(idle, true);
}

shell::App* mode_app() { return power_user_state().app.load(); }

void drag_state_inactive_emit() { windows::command_overlay_emit("power-user-drag", {{"active", false}}); }

// Every loop below ends by itself when its state or the mode is gone.

void nudge_loop() {
  auto& st = power_user_state();
  for (;;) {
    auto has_work = [&] { return (st.nudge_directions.load() | g_nudge_taps.load()) != 0; };
    if (!keep_running(has_work, st.nudge_loop_running)) return;
    auto s = settings_now();
    if (!navigating() || !s) {
      st.nudge_directions.store(0);
      g_nudge_taps.store(0);
      st.nudge_loop_running.store(false);
      return;
    }
    const int32_t step = nudge_step_px(static_cast<int32_t>(s->powerUserNudgeDistancePx), st.nudge_level.load());
    auto [dx, dy] = direction_vector(directions_down(st.nudge_directions.load()) | g_nudge_taps.exchange(0));
    pointer_nudge_step(dx * step, dy * step);
    core::clock().sleep_for(nudge_period(static_cast<int32_t>(s->powerUserNudgeRepeatMs)));
  }
}

void drag_motion_loop() {
  auto& st = power_user_state();
  for (;;) {
    auto has_work = [&] { return (st.drag_directions.load() | g_drag_taps.load()) != 0; };
    if (!keep_running(has_work, st.drag_loop_running)) return;
    auto s = settings_now();
    if (!st.drag.active.load() || !s) {
      st.drag_directions.store(0);
      g_drag_taps.store(0);
      st.drag_loop_running.store(false);
      return;
    }
    const int32_t step = std::max<int32_t>(static_cast<int32_t>(s->powerUserNudgeDistancePx), 1) *
                         (st.drag.flag_b.load() ? kDragFastFactor : 1);
    auto [dx, dy] = direction_vector(directions_down(st.drag_directions.load()) | g_drag_taps.exchange(0));
    // The posted move may not have reached the system yet: draw to its target.
    power_user_drag_emit(pointer_nudge_step(dx * step, dy * step));
    core::clock().sleep_for(nudge_period(static_cast<int32_t>(s->powerUserNudgeRepeatMs)));
  }
}

void speed_repeat_loop() {
  auto& st = power_user_state();
  for (;;) {
    if (!keep_running([&] { return st.nudge_speed_repeat.load() != 0; }, st.nudge_repeat_running)) return;
    if (!navigating()) {
      st.nudge_speed_repeat.store(0);
      st.nudge_repeat_running.store(false);
      return;
    }
    core::clock().sleep_for(kSpeedRepeatPeriod);
    const int8_t d = st.nudge_speed_repeat.load();
    if (d != 0 && navigating() && key_down_now(d > 0 ? mac::Key::KeyJ : mac::Key::KeyK)) power_user_nudge_speed_emit(d);
  }
}

void scroll_once(int32_t amount, bool smooth) {
  if (smooth) {
    (void)keyboard::hook_short_threads().spawn([amount] { keyboard::smooth_scroll_thread(amount); });
    return;
  }
  mac::SyntheticInputScope injecting;
  mac::scroll_wheel_post(amount);
}

void scroll_layer_loop() {
  auto& st = power_user_state();
  for (;;) {
    if (!keep_running([&] { return st.scroll_layer_direction.load() != 0; }, st.scroll_layer_loop_running)) return;
    auto s = settings_now();
    if (!navigating() || !st.scroll_layer_held.load() || !s) {
      st.scroll_layer_direction.store(0);
      st.scroll_layer_loop_running.store(false);
      return;
    }
    const int32_t distance = std::max<int32_t>(static_cast<int32_t>(s->scrollKeysDistance), 1) *
                             (st.scroll_layer_shift.load() ? kScrollFastFactor : 1);
    const bool up = st.scroll_layer_direction.load() == kDirUp;
    // Repeats while S and the direction's key are down on the keyboard.
    const bool held = key_down_now(mac::Key::KeyS) && key_down_now(up ? mac::Key::KeyE : mac::Key::KeyD);
    if (g_scroll_tap.exchange(false) || held) scroll_once(up ? distance : -distance, s->scrollKeysSmooth);
    core::clock().sleep_for(kScrollLayerPeriod);
  }
}

void start_loop(std::atomic<bool>& running, const char* name, void (*body)()) {
  bool idle = false;
  if (running.compare_exchange_strong(idle, true)) spawn(name, body, running);
}

void speed_repeat_update() {
  auto& st = power_user_state();
  const bool up = st.nudge_speed_up_held.load(), down = st.nudge_speed_down_held.load();
  const int8_t repeat = up && !down ? 1 : (down && !up ? -1 : 0);
  st.nudge_speed_repeat.store(repeat);
  if (repeat != 0) start_loop(st.nudge_repeat_running, "power-user-speed-repeat", speed_repeat_loop);
}

}  // namespace

int32_t nudge_step_px(int32_t distance, int32_t level) {
  const double step = std::max(distance, 1) * std::pow(kNudgeLevelFactor, level);
  return std::max<int32_t>(static_cast<int32_t>(std::round(step)), 1);
}

std::chrono::milliseconds nudge_period(int32_t repeat_ms) {
  return std::clamp(std::chrono::milliseconds(repeat_ms), kPeriodMin, kPeriodMax);
}

std::pair<int32_t, int32_t> direction_vector(uint8_t d) {
  auto bit = [d](uint8_t b) { return (d & b) ? 1 : 0; };
  return {bit(kDirRight) - bit(kDirLeft), bit(kDirDown) - bit(kDirUp)};
}

std::pair<int32_t, int32_t> pointer_nudge_step(int32_t dx, int32_t dy) {
  auto [x, y] = mac::cursor_location_pixels();
  if (dx == 0 && dy == 0) return {x, y};
  int64_t tx = static_cast<int64_t>(x) + dx, ty = static_cast<int64_t>(y) + dy;
  if (auto b = mac::desktop_bounds_pixels()) {
    tx = std::clamp<int64_t>(tx, b->left, std::max<int64_t>(b->left, static_cast<int64_t>(b->right) - 1));
    ty = std::clamp<int64_t>(ty, b->top, std::max<int64_t>(b->top, static_cast<int64_t>(b->bottom) - 1));
  }
  auto [px, py] = mac::pixels_to_points(static_cast<int32_t>(tx), static_cast<int32_t>(ty));
  mac::SyntheticInputScope injecting;
  mac::mouse_move_to(px, py);
  return {static_cast<int32_t>(tx), static_cast<int32_t>(ty)};
}

void power_user_nudge_speed_emit(int32_t delta) {
  auto& level = power_user_state().nudge_level;
  int32_t old = level.load(), next = 0;
  do {
    next = std::clamp(old + delta, kNudgeLevelMin, kNudgeLevelMax);
    if (next == old) return;
  } while (!level.compare_exchange_weak(old, next));
  typing_feedback::musical_notes_play(std::string(1, static_cast<char>('g' + next)));
  if (mode_app() == nullptr) return;
  power_user_emit_nudge_speed(next, std::pow(kNudgeLevelFactor, next), next != 0);
}

void nudge_speed_press(bool up) {
  auto& st = power_user_state();
  auto& latch = up ? st.nudge_speed_up_held : st.nudge_speed_down_held;
  if (latch.exchange(true)) return;  // the key's auto-repeat
  power_user_nudge_speed_emit(up ? 1 : -1);
  speed_repeat_update();
}

void nudge_speed_release(bool up) {
  auto& st = power_user_state();
  (up ? st.nudge_speed_up_held : st.nudge_speed_down_held).store(false);
  speed_repeat_update();
}

void nudge_direction_press(uint8_t bit) {
  auto& st = power_user_state();
  st.nudge_directions.fetch_or(bit);
  g_nudge_taps.fetch_or(bit);
  start_loop(st.nudge_loop_running, "power-user-nudge", nudge_loop);
}

void nudge_direction_release(uint8_t bit) { power_user_state().nudge_directions.fetch_and(static_cast<uint8_t>(~bit)); }

void power_user_drag_start() {
  auto& st = power_user_state();
  if (st.drag.active.exchange(true)) return;
  auto [x, y] = mac::cursor_location_pixels();
  st.drag.start_x.store(x);
  st.drag.start_y.store(y);
  st.drag_directions.store(0);
  g_drag_taps.store(0);
  st.drag.flag_b.store(false);
  st.drag.screenshot.store(false);
  st.drag.flag_a.store(false);
  power_user_drag_emit();
}

void power_user_drag_emit(std::optional<std::pair<int32_t, int32_t>> pointer) {
  auto& st = power_user_state();
  if (!st.drag.active.load()) return;
  auto [x, y] = pointer ? *pointer : mac::cursor_location_pixels();
  windows::command_overlay_emit("power-user-drag", {{"active", true},
                                                    {"mode", st.drag.screenshot.load() ? "rect" : "arrow"},
                                                    {"ax", st.drag.start_x.load()},
                                                    {"ay", st.drag.start_y.load()},
                                                    {"bx", x},
                                                    {"by", y}});
}

void power_user_drag_end() {
  auto& st = power_user_state();
  if (!st.drag.active.exchange(false)) return;
  st.drag.screenshot.store(false);
  st.drag.flag_a.store(false);
  st.drag_directions.store(0);
  g_drag_taps.store(0);
  st.drag.flag_b.store(false);
  drag_state_inactive_emit();
  power_user_drag_ended_now();
}

void power_user_drag_mode_toggle() {
  auto& st = power_user_state();
  if (!st.drag.active.load() || st.drag.flag_a.exchange(true)) return;
  st.drag.screenshot.store(!st.drag.screenshot.load());
  typing_feedback::musical_notes_play("p");
  power_user_drag_emit();
}

void power_user_drag_mode_release() { power_user_state().drag.flag_a.store(false); }

void drag_direction_press(uint8_t bit, bool fast) {
  auto& st = power_user_state();
  st.drag_directions.fetch_or(bit);
  g_drag_taps.fetch_or(bit);
  st.drag.flag_b.store(fast);
  start_loop(st.drag_loop_running, "power-user-drag-motion", drag_motion_loop);
}

void drag_direction_release(uint8_t bit) { power_user_state().drag_directions.fetch_and(static_cast<uint8_t>(~bit)); }

platform::macos::DragFeedback power_user_drag_feedback() {
  platform::macos::DragFeedback f;
  f.overlays_generation_advance = [] { windows::command_overlay_generation().fetch_add(1); };
  f.overlays_hide = windows::command_overlay_hide_all;
  f.overlays_show_if_active = [] {
    if (shell::App* app = mode_app()) command_overlay_restore(*app);
  };
  f.overlay_emit = [](std::string_view event, const nlohmann::ordered_json& payload) {
    windows::command_overlay_emit(std::string(event), payload);
  };
  f.drag_inactive_emit = drag_state_inactive_emit;
  f.drag_end_mark = [] {
    power_user_state().drag_directions.store(0);
    g_drag_taps.store(0);
    power_user_drag_ended_now();
  };
  f.chirp = [](std::string_view key) { power_user_chirp(std::string(key)); };
  f.emit_state = power_user_emit_state;
  return f;
}

void power_user_drag_finish(bool force_screenshot) {
  auto& st = power_user_state();
  if (!st.drag.active.load()) return;
  if (force_screenshot) st.drag.screenshot.store(true);
  mac::power_user_drag_finish_job(st.drag, power_user_drag_feedback());
}

void scroll_layer_arm() { power_user_state().scroll_layer_held.store(true); }

void scroll_layer_release() {
  auto& st = power_user_state();
  st.scroll_layer_held.store(false);
  st.scroll_layer_direction.store(0);
}

void scroll_layer_direction_press(uint8_t direction, bool shift) {
  auto& st = power_user_state();
  st.scroll_layer_shift.store(shift);
  st.scroll_layer_direction.store(direction);
  g_scroll_tap.store(true);
  start_loop(st.scroll_layer_loop_running, "power-user-scroll-layer", scroll_layer_loop);
}

void scroll_layer_direction_release(uint8_t direction) {
  uint8_t held = direction;
  power_user_state().scroll_layer_direction.compare_exchange_strong(held, 0);
}

}  // namespace quillon::power_user
