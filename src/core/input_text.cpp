#include "core/input_text.h"

#include <fmt/format.h>

#include "core/utf8.h"

namespace quillon::core {

Status check_text_size(std::string_view what, uint64_t bytes) {
  if (bytes <= kMaxTextBytes) return {};
  return err(fmt::format("{} is too large: {} bytes, at most {} MiB", what, bytes, kMaxTextBytes >> 20));
}

Status check_name_length(std::string_view what, std::string_view text) {
  // A text this many bytes long holds at most this many characters.
  if (text.size() <= kMaxNameChars) return {};
  const size_t n = utf8_char_count(text);
  if (n <= kMaxNameChars) return {};
  return err(fmt::format("{} is too long: {} characters, at most {}", what, n, kMaxNameChars));
}

Status check_path_text(std::string_view what, std::string_view text) {
  if (auto st = check_name_length(what, text); !st) return st;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    uint32_t control = 0x110000;
    if (c < 0x20 || c == 0x7F) control = c;
    // U+0080 to U+009F: 0xC2 followed by 0x80 to 0x9F.
    else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
             static_cast<unsigned char>(text[i + 1]) >= 0x80)
      control = static_cast<unsigned char>(text[i + 1]);
    if (control != 0x110000)
      return err(fmt::format("{} holds a control character (U+{:04X})", what, control));
  }
  return {};
}

}  // namespace quillon::core
