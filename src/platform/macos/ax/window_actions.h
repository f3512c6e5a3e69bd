// Acting on windows: the system's own web-view windows by window number, the
// pointer moved onto a window's centre, a marked pointer move. Any thread.
#pragma once

#include <cstdint>

namespace quillon::platform::macos {

// Whether the window number is one of the system's own web-view windows.
bool app_window_by_window_number(int32_t window_number);
// Moves the pointer to the window's centre when powerUserNavCenterCursorOnPick is on.
void cursor_center_on_window(int32_t window_number);
// A marked mouse-moved event at the point; a failure is ignored.
void mouse_move_to(double x, double y);

}  // namespace quillon::platform::macos
