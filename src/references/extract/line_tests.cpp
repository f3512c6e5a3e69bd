#include "references/extract/line_tests.h"

#include <algorithm>
#include <array>
#include <string>

#include "references/extract/text_patterns.h"
#include "references/extract/text_util.h"

namespace quillon::references {

namespace {

constexpr std::array<std::string_view, 20> kFrontMatterStarts = {
    "vol.",     "volume ",  "issue ",    "no.",       "pp.",           "pages ",
    "issn",     "isbn",     "doi",       "copyright", "\u00a9 ",       "(c) ",
    "received", "accepted", "published", "submitted", "downloaded from", "this information is current",
    "this article cites", "www.",
};

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_citation_like(std::string_view lower_text) {
  return patterns::volume().matches(lower_text) &&
         (patterns::year().matches(lower_text) || patterns::pages().matches(lower_text));
}

bool is_front_matter_noise(std::string_view line) {
  std::string l = lower(line);
  std::u32string chars = to_code_points(line);
  size_t n = chars.size();
  if (n <= 4) return true;
  if (line.find("http://") != std::string_view::npos || line.find("https://") != std::string_view::npos) return true;
  for (auto start : kFrontMatterStarts)
    if (l.starts_with(start)) return true;
  if (std::all_of(chars.begin(), chars.end(),
                  [](char32_t c) { return is_ascii_digit(c) || c == '-' || is_white_space(c); }))
    return true;
  size_t letters = std::count_if(chars.begin(), chars.end(), is_letter);
  if (n > 2 * letters) return true;
  return is_citation_like(l);
}

bool is_author_list(std::string_view line) {
  size_t commas = std::count(line.begin(), line.end(), ',');
  auto ws = words(line);
  bool marked_name = std::any_of(ws.begin(), ws.end(), [](std::string_view w) {
    bool digit = std::any_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digit && letter_count(w) > 0;
  });
  if (marked_name) return commas >= 2;
  if (commas >= 3 && ws.size() >= 4) {
    size_t bytes = 0;
    for (auto w : ws) bytes += w.size();
    return static_cast<double>(bytes) / static_cast<double>(ws.size()) < 6.5;
  }
  return false;
}

bool is_affiliation_line(std::string_view line) {
  std::string l = lower(line);
  for (std::string_view needle : {"department of", "university of", "school of", "institute of", "hospital", "@"})
    if (l.find(needle) != std::string::npos) return true;
  return false;
}

}  // namespace quillon::references
