// The pointer-speed throttle's process-wide state: whether the throttle is
// on, the speed to put back, and the baseline speed that start-up fills from
// mouse_speed_baseline.txt, with which a speed left throttled is repaired.
// The speed itself is read and set through a source that tests replace; the
// platform's answers that it cannot do either here. Any thread: the flag and
// the saved speed are atomic, the baseline has its own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "core/result.h"

namespace quillon::mouse_throttle {

struct MouseThrottleState {
  std::atomic<bool> active{false};
  std::atomic<int32_t> saved{-1};  // the speed to restore; -1: none
  std::mutex lock;                 // guards baseline
  std::optional<int32_t> baseline;
};

MouseThrottleState& mouse_throttle_state();

// A copy of the baseline speed, none when unknown.
std::optional<int32_t> mouse_throttle_baseline();

// Where the system pointer speed is read and set.
class PointerSpeedSource {
 public:
  virtual ~PointerSpeedSource() = default;
  virtual core::Result<int32_t> read() = 0;
  virtual core::Status set(int32_t speed) = 0;
};
// The source in use: the platform's unless a test installed another.
PointerSpeedSource& pointer_speed_source();
// Replaces it (tests); nullptr restores the platform's.
void set_pointer_speed_source(std::shared_ptr<PointerSpeedSource> source);

// The current system pointer speed, or the source's error text.
core::Result<int32_t> mouse_throttle_current_speed();

}  // namespace quillon::mouse_throttle
