// Synthetic clicks at a point (global display points): a single click of a
// button, and a double click of the left button that puts the pointer back
// where it was. Used by element hints, power-user navigation and the
// keyboard hook. Each raises the injecting-synthetic-input state for its
// duration. Blocking (tens of milliseconds, slept on core::clock()); any
// thread.
#pragma once

#include <cstdint>

#include "core/result.h"

namespace quillon::platform::macos {

// Button 0 left, 1 right, 2 (or any other) middle.
core::Status mouse_click_at(int button, double x, double y);
core::Status mouse_double_click_at(double x, double y);
// A left click with the given event flags (Shift for a Shift-click): move,
// 8 ms, down, 12 ms, up, 12 ms.
core::Status mouse_click_at_point(uint64_t flags, double x, double y);

}  // namespace quillon::platform::macos
