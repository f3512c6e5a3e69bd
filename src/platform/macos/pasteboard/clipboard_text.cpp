#include "platform/macos/pasteboard/clipboard_text.h"

#include "platform/host/desktop.h"
#include "platform/host/pasteboard_library.h"
#include "platform/macos/pasteboard/pasteboard_access.h"

namespace quillon::platform::macos {

core::Result<std::string> clipboard_get_text() {
  if (auto opened = host::clipboard_library_open(); !opened) {
    return core::err("Failed to open clipboard: " + opened.error());
  }
  auto text = host::clipboard_library_get_text();
  if (!text) return core::err("Failed to read text: " + text.error());
  return std::move(text).value();
}

core::Status clipboard_set_text(std::string_view text) {
  if (auto opened = host::clipboard_library_open(); !opened) {
    return core::err("Failed to open clipboard: " + opened.error());
  }
  if (auto set = host::clipboard_library_set_text(text); !set) {
    return core::err("Failed to set text: " + set.error());
  }
  return {};
}

core::Status clipboard_set_html(std::string_view html, std::optional<std::string_view> alt_text) {
  if (auto opened = host::clipboard_library_open(); !opened) {
    return core::err("Failed to open clipboard: " + opened.error());
  }
  host::PasteboardService* pb = general_pasteboard();
  if (!pb) return core::err("NSPasteboard unavailable");
  std::string document;
  document.reserve(kHtmlDocumentOpen.size() + html.size() + kHtmlDocumentClose.size());
  document.append(kHtmlDocumentOpen).append(html).append(kHtmlDocumentClose);
  pb->clear_contents();
  bool accepted = pb->set_data_for_type(kTypeHtml, host::Bytes(document.begin(), document.end()));
  if (accepted && alt_text) {
    accepted = pb->set_data_for_type(kTypePlainText, host::Bytes(alt_text->begin(), alt_text->end()));
  }
  pb->after_operation(host::PasteboardOp::Write);
  if (!accepted) return core::err("NSPasteboard#writeObjects: returned false");
  return {};
}

}  // namespace quillon::platform::macos
