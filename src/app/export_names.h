// Free names for the files and folders an export writes, so an export never
// writes over what is already there: a counter in parentheses is added until
// `taken` no longer holds the name (the caller decides what counts as taken,
// for example the names already used in one folder compared without case).
// The counter stops at kMaxNameCounter, so a `taken` that holds every name
// (a folder that answers every name as present) ends in an error instead of
// a loop without end. Pure; any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillon::app {

using NameTaken = std::function<bool(const std::string& name)>;

inline constexpr unsigned kMaxNameCounter = 100000;

// The first of base + " (" + n + ")" for n = 2, 3, ... kMaxNameCounter that is
// not taken; past it "no free name for \"<base>\"".
core::Result<std::string> unique_name_with_counter(std::string_view base, const NameTaken& taken);
// stem + "." + extension when free, else stem + " (" + n + ")." + extension
// for n = 2, 3, ... kMaxNameCounter; past it "no free name for
// \"<stem>.<extension>\"".
core::Result<std::string> unique_file_name(std::string_view stem, std::string_view extension, const NameTaken& taken);

}  // namespace quillon::app
