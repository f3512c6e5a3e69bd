// Opens a file, a folder or a URL with its default application through the
// system's open tool, the target as its only argument. Fails when the tool
// cannot be started. Any thread.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::platform::macos {

core::Status open_with_system(const std::string& target);
// "/usr/bin/open" with these arguments (an argument vector, never a shell),
// waited for: its exit status, or the start error when it cannot run.
core::Result<int> open_tool_run(const std::vector<std::string>& argv);
// Starts a program directly with the arguments, without waiting.
core::Status program_start(const std::string& path, const std::vector<std::string>& args);

}  // namespace quillon::platform::macos
