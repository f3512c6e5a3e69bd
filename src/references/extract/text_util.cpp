#include "references/extract/text_util.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "core/utf8.h"

namespace quillon::references {

namespace {

// Each character of the text, an ill-formed sequence read as U+FFFD.
template <class F>
void each_char(std::string_view text, F&& f) {
  for (size_t i = 0; i < text.size();) {
    core::Utf8Char c = core::utf8_decode(text, i);
    f(static_cast<UChar32>(c.cp));
    i += c.len;
  }
}

std::string from_unicode_string(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

size_t char_count(std::string_view text) {
  size_t n = 0;
  each_char(text, [&](UChar32) { ++n; });
  return n;
}

bool is_letter(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

size_t letter_count(std::string_view text) {
  size_t n = 0;
  each_char(text, [&](UChar32 c) { n += is_letter(static_cast<char32_t>(c)) ? 1 : 0; });
  return n;
}

std::u32string to_code_points(std::string_view text) { return core::utf8_to_u32(text); }

std::string lower(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  return from_unicode_string(u.toLower(icu::Locale::getRoot()));
}

std::string upper_first(std::string_view text) {
  if (text.empty()) return std::string();
  core::Utf8Char c = core::utf8_decode(text, 0);
  if (!c.valid) return std::string(text);
  icu::UnicodeString first(static_cast<UChar32>(c.cp));
  return from_unicode_string(first.toUpper(icu::Locale::getRoot())) + std::string(text.substr(c.len));
}

std::string_view trim(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t n = core::utf8_space_at(s, begin);
    if (!n) break;
    begin += n;
  }
  size_t end = begin;
  for (size_t i = begin; i < s.size();) {
    size_t n = core::utf8_space_at(s, i);
    if (n) {
      i += n;
    } else {
      ++i;
      end = i;
    }
  }
  return s.substr(begin, end - begin);
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0, start = std::string_view::npos;
  while (i < s.size()) {
    size_t n = core::utf8_space_at(s, i);
    if (n) {
      if (start != std::string_view::npos) out.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
      i += n;
    } else {
      if (start == std::string_view::npos) start = i;
      ++i;
    }
  }
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

}  // namespace quillon::references
