// Characters of key presses: the first character of the text a key press
// typed on the current layout, and the US-layout character of a key (used
// when the layout produced none). Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/macos/tap/key.h"

namespace quillon::keyboard {

// The first character (UTF-8) of a key press's text; none when empty.
std::optional<std::string> event_text_char(const std::optional<std::string>& text);
// The unshifted US-layout character of a key; none for keys without one.
std::optional<char> us_key_char(platform::macos::Key key);
// True for U+0000..U+001F and U+007F..U+009F.
bool is_control_char(std::string_view utf8_char);

}  // namespace quillon::keyboard
