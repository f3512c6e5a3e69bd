// The short text that stands for clipboard contents in events and lists:
// the plain text cut to 100 characters, or a bracketed word for rich text,
// an image or nothing. Any thread.
#pragma once

#include <string>

#include "clipboard/clipboard_data.h"

namespace quillon::clipboard {

inline constexpr size_t kPreviewChars = 100;

std::string clipboard_preview_text(const ClipboardData& data);

}  // namespace quillon::clipboard
