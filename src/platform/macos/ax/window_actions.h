// Acting on windows: the window in front, raising a window (one of the
// system's own through the application shell, another application's through
// Accessibility), the pointer moved onto a window's centre, a marked pointer
// move. Any thread; the raise blocks for its Accessibility calls.
#pragma once

#include <cstdint>
#include <optional>

namespace quillon::platform::macos {

// The window number of the frontmost application's focused window: this
// program's focused window while it is in front; none when no such window
// can be found.
std::optional<int32_t> frontmost_window_number();
// Raises the window (unminimizing it first) and activates its application;
// true when it was raised or its application activated. One of the system's
// own windows is brought to the front and focused by the application shell;
// true when the shell took the request.
bool window_raise(int32_t window_number);
// Moves the pointer to the window's centre when powerUserNavCenterCursorOnPick is on.
void cursor_center_on_window(int32_t window_number);
// A marked mouse-moved event at the point; a failure is ignored.
void mouse_move_to(double x, double y);

}  // namespace quillon::platform::macos
