// Checks of text that comes from outside (a page's command, a peer, a file):
// the size of a large text, and the text that names a thing: a name, a
// label, an id, a fingerprint, an argument line or a path.
//
// Every text that names a thing has one cap on its length, kMaxNameChars
// characters, so a caller cannot make a store hold megabytes under one name.
// A path may hold no control character either (U+0000 to U+001F, U+007F to U+009F): a NUL
// would cut it where it reaches the system, so the file touched would not be
// the one named, and the other controls make names nobody can read or type.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/result.h"

namespace quillon::core {

// Room for any path the system takes (4096 bytes) and for any name a person
// gives.
inline constexpr size_t kMaxNameChars = 4096;

// The most text one piece of work takes in, in bytes: the text an expansion
// delivers, an import file, the input a match is made for. A larger one is
// refused before any copy of it is made, so that one call cannot make the
// program hold gigabytes (each step of an expansion or an import holds a
// few copies of its text for a moment).
inline constexpr size_t kMaxTextBytes = size_t{16} << 20;

// "<what> is too large: <n> bytes, at most 16 MiB".
Status check_text_size(std::string_view what, uint64_t bytes);

// "<what> is too long: <n> characters, at most 4096".
Status check_name_length(std::string_view what, std::string_view text);

// The length check, then "<what> holds a control character (U+XXXX)".
Status check_path_text(std::string_view what, std::string_view text);

}  // namespace quillon::core
