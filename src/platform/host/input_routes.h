// The host control routes of the desktop's input side: POST /apps, POST /keys,
// POST /pointer, POST /displays, and the `focused`, `apps`, `pointer` and
// `displays` members of GET /state. Registered once by start-up when the control server runs.
#pragma once

#include "platform/host/control_server.h"

namespace quillon::platform::host {

void register_input_control_routes();

// The handlers, callable without the server (tests).
ControlResponse handle_post_apps(const ControlRequest& request);
ControlResponse handle_post_keys(const ControlRequest& request);
// `{events: [{type, x, y, button?, clickCount?, modifiers?, dx?, dy?, waitMs?}]}`:
// every entry is checked before anything is posted; a bad one answers 400
// naming its position.
ControlResponse handle_post_pointer(const ControlRequest& request);
ControlResponse handle_post_displays(const ControlRequest& request);
void contribute_focused(nlohmann::json& state);
void contribute_apps(nlohmann::json& state);
void contribute_displays(nlohmann::json& state);
// `pointer: {x, y, buttons}`: global points and the numbers of the held buttons.
void contribute_pointer(nlohmann::json& state);

}  // namespace quillon::platform::host
