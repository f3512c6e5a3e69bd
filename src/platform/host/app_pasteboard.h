// The pasteboard as the simulated applications see it: plain text in and out.
// Kept this small so that the applications can be switched to the host's
// full pasteboard without touching them. Any thread.
#pragma once

#include <optional>
#include <string>

namespace quillon::platform::host {

std::optional<std::string> app_pasteboard_get_text();
void app_pasteboard_set_text(std::string text);

}  // namespace quillon::platform::host
