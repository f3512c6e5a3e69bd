// Caps Lock by a double tap of one Shift key: on a Shift press the router
// asks whether the same Shift key was released at most 300 ms before (with
// `capsLockAsEnter` on and `capsLockToggleMethod` "double_tap_shift"); if so
// the actual Caps Lock is toggled on the hook-worker pool. Skipped while
// synthetic input is being injected. Dispatch thread, state lock held.
#pragma once

#include <chrono>

#include "keyboard/hook_state.h"

namespace quillon::indicators {

inline constexpr std::chrono::milliseconds kDoubleTapShiftWindow{300};

// True when it posted the toggle.
bool caps_lock_double_tap_shift(keyboard::HookState& st, bool left);

}  // namespace quillon::indicators
