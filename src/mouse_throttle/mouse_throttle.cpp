#include "mouse_throttle/mouse_throttle.h"

#include <algorithm>

#include "core/console.h"
#include "mouse_throttle/mouse_throttle_state.h"

namespace quillon::mouse_throttle {

int32_t throttled_speed(int32_t current, uint32_t reduction_percent) {
  const int64_t keep = 100 - static_cast<int64_t>(std::min(reduction_percent, kMaxReduction));
  const int64_t speed = keep * current / 100;
  return speed == 0 ? 1 : static_cast<int32_t>(speed);
}

core::Status mouse_throttle_activate(uint32_t reduction_percent) {
  auto& st = mouse_throttle_state();
  if (st.active.load()) return {};
  auto current = pointer_speed_source().read();
  if (!current) return core::err(current.error());
  int32_t c = *current;
  if (c <= kThrottledSpeedMax) {
    if (auto b = mouse_throttle_baseline()) {
      core::print_out("[MouseThrottle] Current speed ({}) is low, using baseline ({}) as original", c, *b);
      c = *b;
    }
  }
  st.saved.store(c);
  const int32_t throttled = throttled_speed(c, reduction_percent);
  if (auto set = pointer_speed_source().set(throttled); !set) return set;
  st.active.store(true);
  core::print_out("[MouseThrottle] Activated: {} -> {} ({}% reduction)", c, throttled, reduction_percent);
  return {};
}

core::Status mouse_throttle_deactivate() {
  auto& st = mouse_throttle_state();
  if (!st.active.load()) return {};
  const int32_t saved = st.saved.load();
  if (saved > 0) {
    if (auto set = pointer_speed_source().set(saved); !set) return set;
    core::print_out("[MouseThrottle] Deactivated: restored speed to {}", saved);
  }
  st.active.store(false);
  st.saved.store(-1);
  return {};
}

void mouse_throttle_force_restore() {
  if (mouse_throttle_state().active.load()) {
    if (auto st = mouse_throttle_deactivate(); !st) core::print_err("[MouseThrottle] Force restore error: {}", st.error());
    return;
  }
  auto speed = pointer_speed_source().read();
  if (!speed || *speed > kThrottledSpeedMax) return;
  auto b = mouse_throttle_baseline();
  if (!b) return;
  core::print_out("[MouseThrottle] Detected stuck throttled speed ({}), restoring to baseline ({})", *speed, *b);
  if (auto st = pointer_speed_source().set(*b); !st)
    core::print_err("[MouseThrottle] Failed to restore from baseline: {}", st.error());
}

void mouse_throttle_activate_job(uint32_t reduction_percent) {
  if (auto st = mouse_throttle_activate(reduction_percent); !st)
    core::print_err("[MouseThrottle] Activation error: {}", st.error());
}

void mouse_throttle_deactivate_job() {
  if (auto st = mouse_throttle_deactivate(); !st) core::print_err("[MouseThrottle] Deactivation error: {}", st.error());
}

void mouse_throttle_dual_activate_job(uint32_t reduction_percent) {
  if (auto st = mouse_throttle_activate(reduction_percent); !st)
    core::print_err("[MouseThrottle] Dual-click activation error: {}", st.error());
}

void mouse_throttle_dual_deactivate_job() {
  if (auto st = mouse_throttle_deactivate(); !st)
    core::print_err("[MouseThrottle] Dual-click deactivation error: {}", st.error());
}

}  // namespace quillon::mouse_throttle
