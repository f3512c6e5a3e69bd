#include "mouse_throttle/mouse_throttle_state.h"

#include "platform/macos/pointer/pointer_speed.h"

namespace quillon::mouse_throttle {

MouseThrottleState& mouse_throttle_state() {
  static MouseThrottleState* state = new MouseThrottleState();
  return *state;
}

std::optional<int32_t> mouse_throttle_baseline() {
  auto& s = mouse_throttle_state();
  std::lock_guard g(s.lock);
  return s.baseline;
}

core::Result<int32_t> mouse_throttle_current_speed() { return platform::macos::pointer_speed_read(); }

}  // namespace quillon::mouse_throttle
