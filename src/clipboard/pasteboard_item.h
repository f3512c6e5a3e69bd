// PasteboardItem: one item of a pasteboard as it was read or is to be written,
// a list of (type, data) pairs in the order of the item's types. The type is a
// uniform type identifier ("public.utf8-plain-text", "public.png", ...), the
// data the raw bytes. A plain value; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillon::clipboard {

using Bytes = std::vector<uint8_t>;

struct PasteboardItem {
  std::vector<std::pair<std::string, Bytes>> entries;

  bool operator==(const PasteboardItem&) const = default;
};

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace quillon::clipboard
