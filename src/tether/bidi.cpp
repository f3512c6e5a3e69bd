#include "tether/bidi.h"

#include "core/utf8.h"

namespace quillon::tether {

bool tether_bidi_control(char32_t cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

std::string tether_strip_bidi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = core::utf8_decode(text, i);
    if (!(c.valid && tether_bidi_control(c.cp))) out.append(text.substr(i, c.len));
    i += c.len;
  }
  return out;
}

}  // namespace quillon::tether
