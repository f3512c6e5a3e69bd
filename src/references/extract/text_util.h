// Unicode helpers for the text heuristics: "characters" are Unicode scalar
// values, "letters" characters with the Alphabetic property, white space the
// White_Space characters, and case mappings the full Unicode ones. Texts are
// UTF-8. Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::references {

size_t char_count(std::string_view text);
size_t letter_count(std::string_view text);
bool is_letter(char32_t c);
bool is_white_space(char32_t c);
std::u32string to_code_points(std::string_view text);
std::string lower(std::string_view text);
// The first character upper-cased (possibly into two), the rest unchanged.
std::string upper_first(std::string_view text);
std::string_view trim(std::string_view text);
// The white-space-separated words.
std::vector<std::string_view> words(std::string_view text);
// The text's lines split at "\n" (a final empty line after a last "\n" is
// not a line).
std::vector<std::string_view> lines(std::string_view text);

}  // namespace quillon::references
