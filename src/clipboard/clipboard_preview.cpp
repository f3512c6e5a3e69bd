#include "clipboard/clipboard_preview.h"

#include "core/utf8.h"

namespace quillon::clipboard {

namespace {

// Byte length of the first n UTF-8 characters of s (the whole text when shorter).
size_t prefix_bytes(const std::string& s, size_t n) {
  size_t i = 0;
  for (size_t chars = 0; i < s.size() && chars < n; ++chars) i += core::utf8_decode(s, i).len;
  return i;
}

}  // namespace

std::string clipboard_preview_text(const ClipboardData& data) {
  if (data.p) {
    size_t cut = prefix_bytes(*data.p, kPreviewChars);
    // Cut by characters so a text of short multi-byte characters is never
    // marked as cut when it is shown whole.
    if (cut < data.p->size()) return data.p->substr(0, cut) + "...";
    return *data.p;
  }
  if (data.h) return "[Rich text content]";
  if (!data.image) return "[Empty]";
  return "[Image content]";
}

}  // namespace quillon::clipboard
