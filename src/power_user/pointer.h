// The pointer from the keyboard in power-user navigation: nudging (Shift with
// E, S, D, F) in steps that follow a speed level (Shift+J up, Shift+K down,
// -6..6, x1.25 a level), the keyboard drag (D anchors at the pointer, E, S,
// D, F move the pointer, P switches between an arrow and a rectangle, Return
// ends in a left-button drag or a PNG of the rectangle on the pasteboard),
// and the scroll layer (S held, E or D scroll). The repeating loops run on
// threads of the mode's group, one of each kind at a time, each guarded by
// its running flag; key presses only set bits and start them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/macos/vision/region_screenshot.h"

namespace quillon::power_user {

inline constexpr int32_t kNudgeLevelMin = -6, kNudgeLevelMax = 6;
inline constexpr double kNudgeLevelFactor = 1.25;
inline constexpr int32_t kDragFastFactor = 5, kScrollFastFactor = 5;
inline constexpr std::chrono::milliseconds kSpeedRepeatPeriod{80}, kScrollLayerPeriod{80};
inline constexpr uint8_t kDirUp = 1, kDirDown = 2, kDirLeft = 4, kDirRight = 8;

// The pointer step of a nudge at a speed level: distance (at least 1) times
// 1.25^level, rounded half away from zero, at least 1.
int32_t nudge_step_px(int32_t distance, int32_t level);
// The repeat period of the nudge and drag loops: the setting bounded to
// 8..250 ms.
std::chrono::milliseconds nudge_period(int32_t repeat_ms);
// (right - left, down - up) of a direction set.
std::pair<int32_t, int32_t> direction_vector(uint8_t directions);
// Moves the pointer by (dx, dy) pixels, clamped to the desktop; answers
// where it goes (pixels).
std::pair<int32_t, int32_t> pointer_nudge_step(int32_t dx, int32_t dy);

// Speed level: changes it by delta within -6..6; at a bound nothing happens.
// Plays the level's note and emits "power-user-nudge-speed" (once the mode
// has been entered).
void power_user_nudge_speed_emit(int32_t delta);
// Shift+J (up) or Shift+K pressed: once per press (latched until released);
// while exactly one of them is held the level keeps moving every 80 ms.
void nudge_speed_press(bool up);
void nudge_speed_release(bool up);
// A nudge direction pressed (Shift+E/S/D/F): the loop starts unless it runs.
void nudge_direction_press(uint8_t bit);
void nudge_direction_release(uint8_t bit);

// The keyboard drag.
void power_user_drag_start();
// "power-user-drag" for a running drag, to the given pointer (pixels) or
// where the pointer is.
void power_user_drag_emit(std::optional<std::pair<int32_t, int32_t>> pointer = std::nullopt);
void power_user_drag_end();
// P: once per press, flips arrow and rectangle.
void power_user_drag_mode_toggle();
void power_user_drag_mode_release();
void drag_direction_press(uint8_t bit, bool fast);
void drag_direction_release(uint8_t bit);
// Return (as drawn) or Space (always the rectangle to the pasteboard): a
// hook-worker job.
void power_user_drag_finish(bool force_screenshot);
// What the platform's finish calls back into the mode.
platform::macos::DragFeedback power_user_drag_feedback();

// The scroll layer: S held arms it; E (up) or D (down) scroll while held.
void scroll_layer_arm();
void scroll_layer_release();
void scroll_layer_direction_press(uint8_t direction, bool shift);
void scroll_layer_direction_release(uint8_t direction);

}  // namespace quillon::power_user
