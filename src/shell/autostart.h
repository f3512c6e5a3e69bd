// Start at login: a per-user autostart entry (~/.config/autostart, or under
// $XDG_CONFIG_HOME) that starts the program with no arguments.
#pragma once

#include <filesystem>

#include "core/result.h"

namespace quillon::shell {

std::filesystem::path autostart_entry_path();
core::Status autostart_enable();
core::Status autostart_disable();
bool autostart_is_enabled();

}  // namespace quillon::shell
