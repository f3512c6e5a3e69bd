// Whole-file replacement that a crash can never leave half-written. The new
// contents go to a unique temporary file beside the target
// ("<name>.tmp-<random>", 0600), are synced to stable storage, and the file is
// renamed over the target; the folder is synced too. Leftover temporary files
// of the same target (from a crash, at least five minutes old) are removed
// after a successful write.
//
// Writes of different files may run concurrently; each store serialises the
// writes of its own file.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace quillon::app {

core::Status atomic_write(const std::filesystem::path& path, std::string_view contents);

}  // namespace quillon::app
