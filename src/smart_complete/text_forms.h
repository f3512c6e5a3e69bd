// The text forms the completion matcher compares: the normal form (full
// lower-casing; outside ASCII also decomposed with every combining mark
// dropped, so letters lose their accents) and the word form (letters and
// digits only, one space between runs). Also the small text helpers the
// popup's commands share. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillon::smart_complete {

std::string normalize_for_match(std::string_view text);
// «hello,   world!» becomes «hello world»; nothing is added at the ends.
std::string reduce_to_words(std::string_view text);
// Unicode white space removed from both ends.
std::string_view trim_text(std::string_view text);
bool is_space_char(char32_t c);
// Decodes the UTF-8 character at i and moves i past it (an invalid byte
// counts as one character).
char32_t next_char(std::string_view s, size_t& i);
// Runs of white space become one space.
std::string collapse_whitespace(std::string_view text);
// The pieces of a text between single spaces (empty pieces dropped).
std::vector<std::string_view> split_spaces(std::string_view text);
// The last white-space separated word; the whole text when there is none.
std::string_view last_word(std::string_view text);

}  // namespace quillon::smart_complete
