// Tab cycling through the visible windows in badge order and raising the
// window of a badge digit; after a raise the pointer may be centred on the
// window and the mode that reads the window in front (element hints) is
// asked to read the new one. The jobs run on the hook-worker
// pool; the raise blocks for its Accessibility calls.
#pragma once

#include <chrono>
#include <cstdint>

namespace quillon::power_user {

inline constexpr std::chrono::milliseconds kTabCycleThrottle{100};

void tab_cycle(bool backwards);
void window_number_raise(int digit);
// After a raise: 60 ms, then a forced pre-scan of the new front window.
void tab_cycle_hints_refresh();

// Tests: the next Tab is not throttled.
void tab_cycle_reset_for_testing();

}  // namespace quillon::power_user
