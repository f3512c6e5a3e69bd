// The host control surface's view of the shell's windows and tray:
// POST /tray {item} activates the tray item with that text like a click,
// POST /windows/ensure-ready {label} runs the readiness wait for that window
// and answers {label, ready}, and GET /state gains `windows` and `tray`.
// Registered once by the start-up routine; handlers run on the control
// server's threads and post tray clicks to the main thread.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace quillon::shell {
class App;
}

namespace quillon::lib {

void register_shell_control(shell::App& app);

// The bodies, exposed for tests.
nlohmann::json windows_state(const shell::App& app);
nlohmann::json tray_state();

}  // namespace quillon::lib
