#include "notes/note_text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/utf8.h"

namespace quillon::notes {

std::string_view trim_white(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t n = core::utf8_space_at(s, begin);
    if (n == 0) break;
    begin += n;
  }
  size_t end = begin;
  for (size_t i = begin; i < s.size();) {
    size_t n = core::utf8_space_at(s, i);
    if (n > 0) {
      i += n;
      continue;
    }
    i += core::utf8_decode(s, i).len;
    end = i;
  }
  return s.substr(begin, end - begin);
}

std::string unicode_lower(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string title_key(std::string_view title) { return unicode_lower(trim_white(title)); }

}  // namespace quillon::notes
