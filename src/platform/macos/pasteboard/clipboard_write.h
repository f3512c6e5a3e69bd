// Writes a clipboard payload back to the general pasteboard in the flavours
// other applications expect. A snapshot (raw_items present) is written exactly
// as it was read; otherwise one item: plain text (derived from the HTML when
// only HTML is there), HTML, and RTF from its Base64 form. Any thread.
#pragma once

#include "clipboard/clipboard_data.h"
#include "clipboard/pasteboard_item.h"
#include "core/result.h"

namespace quillon::platform::macos {

// The one item written for a payload without raw_items.
clipboard::PasteboardItem clipboard_item_for(const clipboard::ClipboardData& data);
// The error texts are those of pasteboard_write_items.
core::Status clipboard_write_data(const clipboard::ClipboardData& data);

}  // namespace quillon::platform::macos
