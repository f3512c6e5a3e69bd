// Character classes of typed text that the key buffer and the expansion
// check need: Unicode white space and letters or digits, over UTF-8. Pure
// functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/utf8.h"

namespace quillon::keyboard {

// The code point of the character that ends at byte `end` (exclusive), and
// where that character starts. Invalid bytes decode as U+FFFD.
char32_t utf8_char_before(std::string_view s, size_t end, size_t* start);
bool is_unicode_white(char32_t c);
bool is_unicode_alnum(char32_t c);
// Byte length of s without its trailing Unicode white space.
size_t utf8_trim_end_white(std::string_view s);
// Byte index just after the last white-space character of s; npos if none.
size_t utf8_last_white_end(std::string_view s);
// Characters (code points) of s.
using core::utf8_char_count;
// Byte offset of the start of the last character (0 for an empty text).
size_t utf8_last_char_start(std::string_view s);

}  // namespace quillon::keyboard
