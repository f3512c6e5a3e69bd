// Reading a whole small file as text for the settings store. Any thread.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"

namespace quillon::settings::detail {

// The file's bytes, or the system's description of why it cannot be read.
core::Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace quillon::settings::detail
