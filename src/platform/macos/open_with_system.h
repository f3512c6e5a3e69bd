// Opens a file, a folder or a URL with its default application through the
// system's open tool, the target as its only argument. Fails when the tool
// cannot be started. Any thread.
#pragma once

#include <string>

#include "core/result.h"

namespace quillon::platform::macos {

core::Status open_with_system(const std::string& target);

}  // namespace quillon::platform::macos
