// Text rules of note titles: white space trimmed at both ends (Unicode
// White_Space) and the comparison key of a title (trimmed, then Unicode
// lower case without locale), under which two titles are the same.
// Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quillon::notes {

std::string_view trim_white(std::string_view s);
std::string unicode_lower(std::string_view s);
// unicode_lower(trim_white(title)).
std::string title_key(std::string_view title);

}  // namespace quillon::notes
