#include "templates/capture_clipboard.h"

#include "platform/macos/pasteboard/pasteboard_access.h"
#include "templates/template_data.h"

namespace quillon::templates {

core::Result<nlohmann::ordered_json> cmd_capture_clipboard() {
  auto data = platform::macos::pasteboard_read_items();
  // The text flavours the pasteboard holds, written as a template's payload
  // is (absent ones left out); the image flavour is never read from it.
  ClipboardData out;
  out.p = std::move(data.p);
  out.h = std::move(data.h);
  out.r = std::move(data.r);
  return clipboard_data_to_value(out);
}

}  // namespace quillon::templates
