// Access to the general pasteboard: the change count, a complete snapshot of
// every item with every type, writing a list of items in one operation, and
// the image-or-file test. Each operation fetches the pasteboard anew; a missing
// pasteboard reads as empty and fails writes. Any thread; callers serialise
// round trips that must not interleave (the text acquisition's lock).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard/clipboard_data.h"
#include "clipboard/pasteboard_item.h"
#include "core/result.h"

namespace quillon::platform::host {
class PasteboardService;
}

namespace quillon::platform::macos {

using clipboard::ClipboardData;
using clipboard::PasteboardItem;

inline constexpr std::string_view kTypePlainText = "public.utf8-plain-text";
inline constexpr std::string_view kTypeHtml = "public.html";
inline constexpr std::string_view kTypeRtf = "public.rtf";

// The general pasteboard, or null when there is none.
host::PasteboardService* general_pasteboard();

// 0 when there is no pasteboard.
int64_t pasteboard_change_count();
// Every item with every type and its data in `raw_items`, plus `p`, `h` and `r`
// (RTF as Base64). Never fails; missing parts are empty.
ClipboardData pasteboard_read_items();
// Clears the pasteboard and writes the items; no items leaves it empty.
core::Status pasteboard_write_items(const std::vector<PasteboardItem>& items);
core::Status pasteboard_write_item(const PasteboardItem& item);
std::optional<std::string> pasteboard_string_for_type(std::string_view type);
// True when the pasteboard holds an image or files.
bool pasteboard_types_check();

}  // namespace quillon::platform::macos
