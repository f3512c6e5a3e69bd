#include "core/text_fold.h"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include "core/utf8.h"

namespace quillon::core {

namespace {

// The plain letter of a lower-case accented letter, or 0.
char32_t plain_letter(char32_t c) {
  // Dense table for U+00E0..U+0113: à..ÿ and ā (U+0101), ē (U+0113).
  static constexpr char kLatin1[32] = {
      'a', 'a', 'a', 'a', 'a', 'a', 0,   'c',  // à á â ã ä å æ ç
      'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',  // è é ê ë ì í î ï
      0,   'n', 'o', 'o', 'o', 'o', 'o', 0,    // ð ñ ò ó ô õ ö ÷
      0,   'u', 'u', 'u', 'u', 'y', 0,   'y',  // ø ù ú û ü ý þ ÿ
  };
  if (c >= 0xE0 && c <= 0xFF) return static_cast<char32_t>(kLatin1[c - 0xE0]);
  if (c == 0x101) return 'a';
  if (c == 0x113) return 'e';
  if (c == 0x12B) return 'i';
  if (c == 0x14D) return 'o';
  if (c == 0x16B) return 'u';
  return 0;
}

void append_folded(std::string& out, char32_t c) {
  char32_t p = plain_letter(c);
  append_utf8(out, p ? p : c);
}

}  // namespace

std::string fold_text_for_match(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {  // ASCII: the common case, no library call
      out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : static_cast<char>(b));
      ++i;
      continue;
    }
    Utf8Char ch = utf8_decode(text, i);
    i += ch.len;
    // The full mapping of this one character, without the context of its
    // neighbours (root locale).
    UChar src[2];
    int32_t src_len = 0;
    U16_APPEND_UNSAFE(src, src_len, static_cast<UChar32>(ch.cp));
    UChar dst[8];
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = u_strToLower(dst, 8, src, src_len, "", &status);
    if (U_FAILURE(status) || n > 8) {
      append_folded(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(ch.cp))));
      continue;
    }
    for (int32_t k = 0; k < n;) {
      UChar32 lc;
      U16_NEXT_UNSAFE(dst, k, lc);
      append_folded(out, static_cast<char32_t>(lc));
    }
  }
  return out;
}

std::string fold_alnum_for_match(std::string_view text) {
  std::string out;
  for (char c : fold_text_for_match(text))
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
  return out;
}

std::string unicode_lower(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

}  // namespace quillon::core
