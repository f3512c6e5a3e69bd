// Text helpers shared by the report parsers and the report templates: line
// splitting, Unicode trimming and letter case. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillon::parser {

// The lines of a text: split at line feeds, a carriage return before a line
// feed belongs to the break, and a final line feed adds no empty line (so an
// empty text has no lines).
std::vector<std::string_view> split_lines(std::string_view text);
std::string join_lines(const std::vector<std::string>& lines);

// Trimmed of Unicode white space.
std::string_view trim(std::string_view s);
std::string_view trim_end(std::string_view s);

// Full Unicode lower-casing.
std::string lower(std::string_view s);
// The first alphabetic character upper-cased when it is a lower-case letter
// (possibly into more than one character); everything else unchanged.
std::string upper_first_letter(std::string_view s);
// The first character upper-cased, whatever it is.
std::string upper_first(std::string_view s);
// True when the text holds at least one letter or digit.
bool has_alphanumeric(std::string_view s);

// The Spanish list form: "a", "a y b", "a, b y c".
std::string spanish_list(const std::vector<std::string>& items);

}  // namespace quillon::parser
