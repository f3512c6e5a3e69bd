// The control-surface routes of the host's desktop services: POST /permissions,
// POST /pasteboard and the `pasteboard` and `opened` members of GET /state. Start-up calls
// register_desktop_control_routes once when the control server is enabled;
// calling it again is harmless.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace quillon::platform::host {

void register_desktop_control_routes();

// The bodies, exposed for tests.
// {accessibility?, listenEvent?, secureInput?} (booleans) sets those states and
// answers all three; any other value type is an error text.
nlohmann::json permissions_route_apply(const nlohmann::json& body, int& status);
// {text?, html?, rtf?} (strings) replaces the pasteboard with one item of
// those flavours, as another application's copy does (none: an empty
// pasteboard); answers the pasteboard state. Other value types are refused.
nlohmann::json pasteboard_route_apply(const nlohmann::json& body, int& status);
// {changeCount, types: [...], text}: text is the plain text or null.
nlohmann::json pasteboard_state();
// [{tool, argv}] in the order the tool was started.
nlohmann::json opened_state();

}  // namespace quillon::platform::host
