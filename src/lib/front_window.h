// The frontmost application and its focused window's title, as the
// expansion's window policy and the chords' window rules read them
// (Accessibility and the workspace's frontmost-app record). Any thread.
#pragma once

#include <optional>
#include <string>

#include "keyboard/keyboard_parts.h"

namespace quillon::lib {

std::optional<keyboard::FrontWindow> frontmost_window_facts();
std::optional<std::string> focused_window_title();

}  // namespace quillon::lib
