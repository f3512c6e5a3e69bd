// Looking up an outside program (a browser, Pandoc) by name in the folders of
// a search path, through the environment. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::notes::compile {

// The first of `names` found as an executable file in the folders of
// `search_path` (a PATH value), or none. Names are tried in order, each in
// every folder before the next name.
std::optional<std::filesystem::path> find_on_path(const std::vector<std::string>& names, std::string_view search_path);

// Whether `path` is an executable file.
bool is_program(const std::filesystem::path& path);

}  // namespace quillon::notes::compile
