// Plain-text and HTML access to the general pasteboard through the clipboard
// library, with the system's error texts around the library's own. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillon::platform::macos {

// "Failed to open clipboard: " / "Failed to read text: " + the library's text.
core::Result<std::string> clipboard_get_text();
// "Failed to open clipboard: " / "Failed to set text: " + the library's text.
core::Status clipboard_set_text(std::string_view text);
// Clears the pasteboard, writes the HTML wrapped in a UTF-8 document as the HTML
// type and, when given and the HTML was accepted, the alternative as plain text.
// A refused last write: "NSPasteboard#writeObjects: returned false".
core::Status clipboard_set_html(std::string_view html, std::optional<std::string_view> alt_text);

// The document around HTML written by clipboard_set_html.
inline constexpr std::string_view kHtmlDocumentOpen =
    "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head><body>";
inline constexpr std::string_view kHtmlDocumentClose = "</body></html>";

}  // namespace quillon::platform::macos
