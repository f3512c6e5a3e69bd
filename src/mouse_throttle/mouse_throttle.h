// The pointer-speed throttle: lowers the system pointer speed while the user
// holds its trigger key or after a dual click, puts the previous speed back
// afterwards, and repairs a speed left throttled from the baseline speed.
// Lines go to standard output ("[MouseThrottle] Activated: 10 -> 3 (70%
// reduction)"); the jobs print their failures on standard error. On this
// platform every read answers "Mouse speed control not available on this
// platform", so each trigger prints one error line and nothing changes.
// Any thread; the jobs run on the hook-worker pool and may overlap.
#pragma once

#include <cstdint>

#include "core/result.h"

namespace quillon::mouse_throttle {

// A speed of this or less counts as throttled.
inline constexpr int32_t kThrottledSpeedMax = 6;
inline constexpr uint32_t kMaxReduction = 99;

// The throttled speed for a reduction: (100 - min(r, 99)) * c / 100, at least 1.
int32_t throttled_speed(int32_t current, uint32_t reduction_percent);

core::Status mouse_throttle_activate(uint32_t reduction_percent);
core::Status mouse_throttle_deactivate();
// Deactivates, or without an active throttle repairs a speed stuck at the
// throttled level from the baseline; reports its own failures.
void mouse_throttle_force_restore();

// The four jobs of the keyboard hook, each printing its failure.
void mouse_throttle_activate_job(uint32_t reduction_percent);
void mouse_throttle_deactivate_job();
void mouse_throttle_dual_activate_job(uint32_t reduction_percent);
void mouse_throttle_dual_deactivate_job();

}  // namespace quillon::mouse_throttle
