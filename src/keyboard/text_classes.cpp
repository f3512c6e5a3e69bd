#include "keyboard/text_classes.h"

#include <unicode/uchar.h>

#include "core/utf8.h"

namespace quillon::keyboard {

char32_t utf8_char_before(std::string_view s, size_t end, size_t* start) {
  size_t i = end;
  while (i > 0) {
    --i;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80 || c >= 0xC0) break;
  }
  if (start) *start = i;
  core::Utf8Char c = core::utf8_decode(s.substr(0, end), i);
  return c.valid && c.len == end - i ? c.cp : U'\uFFFD';
}

bool is_unicode_white(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

bool is_unicode_alnum(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) || u_isdigit(static_cast<UChar32>(c)) ||
         u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER ||
         u_charType(static_cast<UChar32>(c)) == U_LETTER_NUMBER || u_charType(static_cast<UChar32>(c)) == U_OTHER_NUMBER;
}

size_t utf8_trim_end_white(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    size_t start = 0;
    char32_t c = utf8_char_before(s, end, &start);
    if (!is_unicode_white(c)) break;
    end = start;
  }
  return end;
}

size_t utf8_last_white_end(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    size_t start = 0;
    char32_t c = utf8_char_before(s, end, &start);
    if (is_unicode_white(c)) return end;
    end = start;
  }
  return std::string_view::npos;
}

size_t utf8_last_char_start(std::string_view s) {
  return s.empty() ? 0 : core::utf8_char_start(s, s.size() - 1);
}

}  // namespace quillon::keyboard
