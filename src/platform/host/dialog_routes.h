// The control-surface route of the host's waiting dialogs:
//   POST /dialog {paths: [path] | null, button?}  answers the oldest waiting
//        open, save or message dialog (null: cancelled; button: the label
//        pressed) and returns {id, kind, title} of the dialog answered; 409
//        when none waits, 400 for a malformed body (nothing is answered).
//   GET /state gains `dialogs: [{id, kind, title}]`, oldest first.
// Start-up calls register_dialog_control_routes once when the control server
// is enabled; calling it again is harmless.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace quillon::platform::host {

void register_dialog_control_routes();

// The bodies, exposed for tests.
nlohmann::json dialogs_state();
nlohmann::json dialog_route_answer(const nlohmann::json& body, int& status);

}  // namespace quillon::platform::host
