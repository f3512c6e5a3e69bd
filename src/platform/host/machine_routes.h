// The control-surface route of the host's machine settings: POST /host
// {computerName?} sets the computer name the host reports ("" for a system
// that has none). Members the host does not know yet are ignored. Start-up
// calls register_machine_control_routes once when the control server is
// enabled; calling it again is harmless.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace quillon::platform::host {

void register_machine_control_routes();

// The body of POST /host, exposed for tests: a body that is not an object,
// or a member of the wrong type, is answered 400 with a text and changes
// nothing; otherwise the answer is {computerName} as it now stands.
nlohmann::json host_route_apply(const nlohmann::json& body, int& status);

}  // namespace quillon::platform::host
