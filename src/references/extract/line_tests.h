// Tests on single lines of PDF text, shared by the title guess of the text
// extraction and the title and kind decisions. Any thread.
#pragma once

#include <string_view>

namespace quillon::references {

// A volume mention together with a year or a page mention. Callers pass
// lower-cased text.
bool is_citation_like(std::string_view lower_text);
// True when the line cannot be a title: too short, a link, a journal or
// copyright line, only digits and dashes, mostly not letters, or
// citation-like.
bool is_front_matter_noise(std::string_view line);
// A line of author names: commas with names carrying affiliation marks, or
// many commas between short words.
bool is_author_list(std::string_view line);
// A line naming an institution or an e-mail address.
bool is_affiliation_line(std::string_view line);

}  // namespace quillon::references
