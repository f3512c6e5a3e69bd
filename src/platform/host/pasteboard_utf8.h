// UTF-8 checks shared by the host's text stand-ins. Pure; any thread.
#pragma once

#include <string_view>

namespace quillon::platform::host {

// True for well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace quillon::platform::host
