#include "ocr/cloud_cleanup.h"

#include <unicode/uchar.h>

#include <vector>

#include "core/utf8.h"

namespace quillon::ocr {

namespace {

bool space_or_tab(char32_t c) { return c == U' ' || c == U'\t'; }
bool white(char32_t c) { return c == U' ' || c == U'\t' || c == U'\r' || c == U'\n' || c == U'\f' || c == U'\v'; }

std::u32string trim(const std::u32string& s) {
  size_t b = 0, e = s.size();
  while (b < e && white(s[b])) ++b;
  while (e > b && white(s[e - 1])) --e;
  return s.substr(b, e - b);
}

char32_t upper(char32_t c) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))); }
char32_t lower(char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); }
bool alpha(char32_t c) { return u_isUAlphabetic(static_cast<UChar32>(c)); }

std::u32string clean_line(std::u32string line) {
  // Runs of spaces and tabs become one space.
  std::u32string squeezed;
  for (char32_t c : line) {
    if (space_or_tab(c)) {
      if (!squeezed.empty() && squeezed.back() == U' ') continue;
      squeezed.push_back(U' ');
    } else {
      squeezed.push_back(c);
    }
  }
  line = std::move(squeezed);
  // No space before a closing mark, one pass per mark.
  for (char32_t mark : {U'.', U',', U':', U';', U'!', U'?'}) {
    std::u32string out;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == U' ' && i + 1 < line.size() && line[i + 1] == mark) continue;
      out.push_back(line[i]);
    }
    line = std::move(out);
  }
  // A shouted line goes to sentence case.
  size_t letters = 0, uppers = 0;
  for (char32_t c : line)
    if (alpha(c)) {
      ++letters;
      if (u_isUUppercase(static_cast<UChar32>(c))) ++uppers;
    }
  if (letters > 0 && uppers * 5 > letters * 4) {
    bool capital_next = true;
    for (char32_t& c : line) {
      c = lower(c);
      if (alpha(c) && capital_next) {
        c = upper(c);
        capital_next = false;
      } else if (c == U'.' || c == U'!' || c == U'?') {
        capital_next = true;
      }
    }
  }
  // The first letter of the line is a capital.
  for (char32_t& c : line)
    if (alpha(c)) {
      if (u_isULowercase(static_cast<UChar32>(c))) c = upper(c);
      break;
    }
  const char32_t last = line.back();
  if (last != U'.' && last != U'!' && last != U'?' && last != U':' && last != U';') line.push_back(U'.');
  return line;
}

}  // namespace

std::string ocr_cloud_text_cleanup(std::string_view text) {
  const std::u32string all = trim(core::utf8_to_u32(text));
  std::vector<std::u32string> lines;
  size_t start = 0;
  for (size_t i = 0; i <= all.size(); ++i) {
    if (i == all.size() || all[i] == U'\n') {
      std::u32string line = trim(all.substr(start, i - start));
      if (!line.empty()) lines.push_back(clean_line(std::move(line)));
      start = i + 1;
    }
  }
  std::u32string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) joined.push_back(U'\n');
    joined += lines[i];
  }
  return core::u32_to_utf8(joined);
}

}  // namespace quillon::ocr
