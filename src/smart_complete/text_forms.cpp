#include "smart_complete/text_forms.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "core/utf8.h"

namespace quillon::smart_complete {

namespace {

bool is_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

char32_t next_char(std::string_view s, size_t& i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  if (i + len > s.size()) len = 1;
  char32_t c = len == 1 ? b : b & (0xFF >> (len + 1));
  for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return c;
}

bool is_space_char(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::string normalize_for_match(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  s.toLower(icu::Locale::getRoot());
  std::string lowered;
  s.toUTF8String(lowered);
  if (is_ascii(lowered)) return lowered;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(s, status) : s;
  if (U_FAILURE(status)) decomposed = s;
  std::string out;
  out.reserve(lowered.size());
  for (int32_t i = 0; i < decomposed.length();) {
    UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if (U_GET_GC_MASK(c) & U_GC_M_MASK) continue;
    core::append_utf8(out, static_cast<uint32_t>(c));
  }
  return out;
}

std::string reduce_to_words(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool gap = false;
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t c = next_char(text, i);
    bool keep = c < 0x80 ? ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                         : u_isalnum(static_cast<UChar32>(c));
    if (!keep) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out.push_back(' ');
    gap = false;
    out.append(text.substr(start, i - start));
  }
  return out;
}

std::string_view trim_text(std::string_view text) {
  size_t b = 0;
  while (b < text.size()) {
    size_t i = b;
    if (!is_space_char(next_char(text, i))) break;
    b = i;
  }
  size_t e = text.size();
  while (e > b) {
    // Step back to the start of the last character.
    size_t s = core::utf8_char_start(text, e - 1, b);
    size_t i = s;
    if (!is_space_char(next_char(text, i))) break;
    e = s;
  }
  return text.substr(b, e - b);
}

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  bool gap = false;
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t c = next_char(text, i);
    if (is_space_char(c)) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out.push_back(' ');
    gap = false;
    out.append(text.substr(start, i - start));
  }
  return out;
}

std::vector<std::string_view> split_spaces(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t e = text.find(' ', i);
    if (e == std::string_view::npos) e = text.size();
    if (e > i) out.push_back(text.substr(i, e - i));
    i = e + 1;
  }
  return out;
}

std::string_view last_word(std::string_view text) {
  std::string_view t = trim_text(text);
  if (t.empty()) return text;
  size_t start = 0;
  for (size_t i = 0; i < t.size();)
    if (is_space_char(next_char(t, i))) start = i;
  return t.substr(start);
}

}  // namespace quillon::smart_complete
