#include "platform/host/app_pasteboard.h"

#include "platform/host/pasteboard.h"

namespace quillon::platform::host {

// The applications use the host's general pasteboard as any program does:
// a copy clears it and writes one plain-text item.
std::optional<std::string> app_pasteboard_get_text() {
  return general_pasteboard_host().string_for_type(uti::kPlainText);
}

void app_pasteboard_set_text(std::string text) { general_pasteboard_host().third_party_copy_text(text); }

}  // namespace quillon::platform::host
