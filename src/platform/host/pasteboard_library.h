// The clipboard library as the host provides it: plain-text reads and writes
// of the general pasteboard, with the library's own failures (injected through
// PasteboardFaults::library_*_error). The platform layer wraps these with the
// system's error texts. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace quillon::platform::host {

core::Status clipboard_library_open();
// The plain text of the pasteboard; an error when there is none.
core::Result<std::string> clipboard_library_get_text();
// Clears the pasteboard and writes the text as one plain-text item.
core::Status clipboard_library_set_text(std::string_view text);

}  // namespace quillon::platform::host
