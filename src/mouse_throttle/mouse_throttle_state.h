// The pointer-speed throttle's process-wide state. Start-up fills the baseline
// speed from mouse_speed_baseline.txt; the throttle uses it to repair a speed
// that was left throttled. The activation and restore paths join this module
// with the throttle's trigger handling. Any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "core/result.h"

namespace quillon::mouse_throttle {

struct MouseThrottleState {
  std::mutex lock;  // guards baseline
  std::optional<int32_t> baseline;
};

MouseThrottleState& mouse_throttle_state();

// A copy of the baseline speed, none when unknown.
std::optional<int32_t> mouse_throttle_baseline();

// The current system pointer speed, or the platform's error text.
core::Result<int32_t> mouse_throttle_current_speed();

}  // namespace quillon::mouse_throttle
