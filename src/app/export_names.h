// Free names for the files and folders an export writes, so an export never
// writes over what is already there: a counter in parentheses is added until
// `taken` no longer holds the name (the caller decides what counts as taken,
// for example the names already used in one folder compared without case).
// Pure; any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quillon::app {

using NameTaken = std::function<bool(const std::string& name)>;

// The first of base + " (" + n + ")" for n = 2, 3, ... that is not taken.
std::string unique_name_with_counter(std::string_view base, const NameTaken& taken);
// stem + "." + extension when free, else stem + " (" + n + ")." + extension
// for n = 2, 3, ...
std::string unique_file_name(std::string_view stem, std::string_view extension, const NameTaken& taken);

}  // namespace quillon::app
