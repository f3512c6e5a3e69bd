// UTF-8: the one place where the program checks, decodes, repairs and
// converts UTF-8 text (and UTF-16 and UTF-32, the forms event strings and
// character positions take).
//
// Ill-formed input is read as the Unicode standard recommends: each maximal
// subpart of an ill-formed sequence is one error, so a character cut short
// becomes one U+FFFD, and a byte that cannot start a character becomes one
// U+FFFD of its own. Overlong forms, surrogates and code points above
// U+10FFFF are ill-formed. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon::core {

// UTF-8 encoding of one code point. Code points outside Unicode and lone
// surrogates become U+FFFD, so the output is always valid UTF-8.
inline void append_utf8(std::string& out, uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Characters (code points) of UTF-8 text: the bytes that start one.
inline size_t utf8_char_count(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) == 0x80 ? 0 : 1;
  return n;
}

// The start of the character that holds byte `i`: steps back over
// continuation bytes, never below `from`. i < s.size().
inline size_t utf8_char_start(std::string_view s, size_t i, size_t from = 0) {
  while (i > from && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

// The longest prefix of at most `max_bytes` bytes that does not end inside a
// character (for byte-limited logs and wire fields).
inline std::string_view utf8_cut(std::string_view s, size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  return s.substr(0, utf8_char_start(s, max_bytes));
}

// The prefix holding the first `n` characters: it ends where the character
// after them starts, or at the end of the text.
inline std::string_view utf8_first_chars(std::string_view s, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && chars++ == n) return s.substr(0, i);
  return s;
}

// Length in bytes of the White_Space character starting at s[i], or 0.
inline size_t utf8_space_at(std::string_view s, size_t i) {
  auto u = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = u(i);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && i + 1 < s.size() && (u(i + 1) == 0x85 || u(i + 1) == 0xA0)) return 2;
  if (i + 2 >= s.size()) return 0;
  unsigned char c1 = u(i + 1), c2 = u(i + 2);
  if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;  // U+1680
  if (c == 0xE2 && c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF))
    return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
  if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;  // U+3000
  return 0;
}

// One character read from UTF-8 text.
struct Utf8Char {
  char32_t cp = 0;   // U+FFFD when ill-formed
  size_t len = 1;    // bytes read, at least 1
  bool valid = true;
};

// Decodes the character that starts at s[i]; i < s.size().
Utf8Char utf8_decode(std::string_view s, size_t i);
// True for well-formed UTF-8.
bool utf8_valid(std::string_view s);
// The text with every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view s);

// Conversions. Ill-formed UTF-8, unpaired UTF-16 surrogates, and code
// points that UTF-8 or UTF-16 cannot carry become U+FFFD (a lone surrogate
// code point still passes from UTF-32 to UTF-16 as it is).
std::u32string utf8_to_u32(std::string_view s);
std::string u32_to_utf8(std::u32string_view s);
std::u16string u32_to_u16(std::u32string_view s);
std::u32string u16_to_u32(std::u16string_view s);
// True when every surrogate in the UTF-16 text is half of a pair.
bool utf16_valid(std::u16string_view s);
inline std::u16string utf8_to_u16(std::string_view s) { return u32_to_u16(utf8_to_u32(s)); }
inline std::string u16_to_utf8(std::u16string_view s) { return u32_to_utf8(u16_to_u32(s)); }

}  // namespace quillon::core
