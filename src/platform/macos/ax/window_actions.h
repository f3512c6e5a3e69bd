// Acting on windows: the pointer moved onto a window's centre, a marked
// pointer move. Any thread. (The system's own web-view windows are not in the
// window server's list, so no window number names one of them.)
#pragma once

#include <cstdint>

namespace quillon::platform::macos {

// Moves the pointer to the window's centre when powerUserNavCenterCursorOnPick is on.
void cursor_center_on_window(int32_t window_number);
// A marked mouse-moved event at the point; a failure is ignored.
void mouse_move_to(double x, double y);

}  // namespace quillon::platform::macos
