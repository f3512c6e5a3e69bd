// The control-surface routes of the host's desktop services: POST /permissions
// and the `pasteboard` and `opened` members of GET /state. Start-up calls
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
// {changeCount, types: [...], text}: text is the plain text or null.
nlohmann::json pasteboard_state();
// [{tool, argv}] in the order the tool was started.
nlohmann::json opened_state();

}  // namespace quillon::platform::host
