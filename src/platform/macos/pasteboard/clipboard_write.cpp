#include "platform/macos/pasteboard/clipboard_write.h"

#include "clipboard/base64.h"
#include "clipboard/html_to_text.h"
#include "platform/macos/pasteboard/pasteboard_access.h"

namespace quillon::platform::macos {

clipboard::PasteboardItem clipboard_item_for(const clipboard::ClipboardData& data) {
  clipboard::PasteboardItem item;
  auto add = [&](std::string_view type, clipboard::Bytes bytes) {
    item.entries.emplace_back(std::string(type), std::move(bytes));
  };
  if (data.p) {
    add(kTypePlainText, clipboard::bytes_of(*data.p));
    if (data.h) add(kTypeHtml, clipboard::bytes_of(*data.h));
  } else if (data.h) {
    add(kTypePlainText, clipboard::bytes_of(clipboard::html_to_plain_text(*data.h)));
    add(kTypeHtml, clipboard::bytes_of(*data.h));
  }
  if (data.r) {
    // An undecodable RTF text is skipped; trailing zero bytes are padding, not RTF.
    if (auto rtf = clipboard::base64_decode(*data.r)) {
      while (!rtf->empty() && rtf->back() == 0) rtf->pop_back();
      if (!rtf->empty()) add(kTypeRtf, std::move(*rtf));
    }
  }
  return item;
}

core::Status clipboard_write_data(const clipboard::ClipboardData& data) {
  if (data.raw_items) return pasteboard_write_items(*data.raw_items);
  return pasteboard_write_item(clipboard_item_for(data));
}

}  // namespace quillon::platform::macos
