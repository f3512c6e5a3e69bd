// What the desktop code of this layer asks of the features built above it:
// whether the system's own application is the active one, the setting that
// centres the pointer on a picked window, the typing sounds' note player and
// the application the context menu was opened over, and its own windows by
// window number (placed and raised through the application shell). Handed over by the start-up
// wiring (desktop_connect, src/lib/wire_platform.cpp); every required member
// is named by desktop_parts_missing() when empty, and start-up logs each at
// ERROR. Features that join later add their member here, fill it in the
// wiring and add it to the required ones.
// Any thread; the parts are replaced as a whole (start-up, tests).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::platform::macos {

struct DesktopParts {
  // Whether the system's own application is the active one.
  std::function<bool()> own_app_is_active;
  // The setting powerUserNavCenterCursorOnPick.
  std::function<bool()> center_cursor_on_pick;
  // Plays a short run of musical notes ("cg": the screenshot-copied cue),
  // through the typing sounds.
  std::function<void(std::string_view notes)> musical_notes_play;
  // The process id of the application the context menu last opened over
  // (0 when it never opened); the focus goes back there when it closes.
  std::function<int32_t()> previous_frontmost_pid;
  // One of the system's own windows by its window number: sets its size,
  // then its position (points), through the application shell and answers
  // whether both were taken; none when the number is not one of its windows.
  std::function<std::optional<bool>(int32_t number, double x, double y, double width, double height)>
      own_window_set_frame;
  // The window number of the system's own window that has the focus, if any.
  std::function<std::optional<int32_t>()> own_focused_window_number;
  // One of the system's own windows by its window number: brings it to the
  // front and focuses it through the application shell on the main thread,
  // and answers whether the shell took the request; none when the number is
  // not one of its windows.
  std::function<std::optional<bool>(int32_t number)> own_window_raise;
};

void desktop_connect(DesktopParts parts);
// A copy of the connected parts (empty members before desktop_connect).
DesktopParts desktop_parts();
std::vector<std::string> desktop_parts_missing();

}  // namespace quillon::platform::macos
