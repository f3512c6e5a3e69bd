// Where every file of the system lives. The data folder is `quillex` under the
// data root, which the environment fixes once at start (core::Env::data_root:
// ZORVA_DATA_ROOT when set and not empty, else the user's application-data
// folder, $XDG_DATA_HOME or ~/.local/share); tests give each test its own.
// Any thread.
#pragma once

#include <filesystem>
#include <optional>

#include "core/result.h"

namespace quillon::app {

std::optional<std::filesystem::path> data_root_dir();
// The data folder; "./quillex" when no root can be found. Creates nothing.
std::filesystem::path app_data_dir();
// The logs folder: <data folder>/logs, or the relative "c:\tmp" without a root.
std::filesystem::path logs_dir();

// Creates the data folder 0700 (with its parents) or tightens an existing one
// that grants group or other access. Returns true when it tightened.
core::Result<bool> ensure_app_data_dir();
// Creates a folder inside the data folder (0700). The folder's own parents
// must be the data folder's.
core::Status ensure_private_dir(const std::filesystem::path& dir);

}  // namespace quillon::app
