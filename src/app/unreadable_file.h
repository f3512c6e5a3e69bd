// Setting aside a data file that exists but cannot be read, with its log
// line: the environment renames it to
// "<name>.invalid-<UTC time>" beside itself and the failure is logged at
// ERROR, so the store can run on its defaults without ever writing over the
// user's data. Any thread.
#pragma once

#include <filesystem>
#include <string_view>

namespace quillon::app {

// Renames `path` aside and logs "<file> could not be read (<reason>); kept as
// <new name>" under `target`. Returns the new path, or an empty path when the
// rename failed (also logged; the file then stays where it is).
std::filesystem::path set_aside_unreadable_file(const std::filesystem::path& path,
                                                std::string_view target, std::string_view reason);

}  // namespace quillon::app
