#include "indicators/caps_lock_double_tap.h"


#include "core/console.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/input_modes.h"
#include "indicators/indicators.h"
#include "settings/store/settings_store.h"

namespace quillon::indicators {

// The keyboard's vocabulary: keys, router steps, the hook's state and jobs.
using namespace keyboard;

bool caps_lock_double_tap_shift(HookState& st, bool left) {
  auto snap = settings::settings_snapshot();
  if (!snap.ok() || !snap.value()->capsLockAsEnter || snap.value()->capsLockToggleMethod != "double_tap_shift")
    return false;
  auto& released = left ? st.shift_left_released_at : st.shift_right_released_at;
  auto last = released;
  released.reset();
  if (!last) return false;
  // From the release to this press as they happened, not as they were routed.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(routed_event_time() - *last);
  if (ms > kDoubleTapShiftWindow) return false;
  core::print_err("[PowerUser] Double-tap shift detected ({} side)! Toggling actual CapsLock",
                  left ? "left" : "right");
  hook_worker_post(caps_lock_toggle_job);
  return true;
}

}  // namespace quillon::indicators
