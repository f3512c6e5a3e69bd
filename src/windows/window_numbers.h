// The window-numbers generation of power-user navigation: a counter with the
// moment of its last increase. Whatever may change the front window (an
// element-hint pick, leaving power-user mode, the keyboard hook) invalidates
// it; the window-numbers worker re-emits after a change, and a digit typed
// within 350 ms of one raises nothing. Lock-free; any thread.
#pragma once

#include <chrono>
#include <cstdint>

namespace quillon::windows {

inline constexpr std::chrono::milliseconds kWindowNumbersSettle{350};

void window_numbers_invalidate();
uint64_t window_numbers_gen();
// Milliseconds on core::clock()'s steady time of the last increase; 0: never.
int64_t window_numbers_invalidated_at_ms();
// Whether the last increase is less than 350 ms old.
bool window_numbers_recently_invalidated();

}  // namespace quillon::windows
