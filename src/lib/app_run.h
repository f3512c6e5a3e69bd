// The process skeleton: installs the fatal-error handler, configures the
// application shell (services in their order, the start-up routine, the
// command handler), builds the application context on its 8 MiB thread and
// runs the event loop. Called once from main, on the main thread.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::shell {
class App;
struct RunEvent;
}  // namespace quillon::shell

namespace quillon::lib {

[[noreturn]] void app_run();

// Writes the crash record of a fatal error.
void panic_hook(const std::string& description);

// Starts a fresh copy of this program (no arguments, this environment and
// working folder) that waits for this instance's single-instance lock before
// its own check, then asks this one to exit with code 0: the second-launch
// hand-over, and the front end's restart.
core::Status restart_with_fresh_copy(shell::App& app);

// A second launch: start a fresh copy of this program and exit with code 0.
void single_instance_on_second_launch(shell::App& app, const std::vector<std::string>& args,
                                      const std::string& cwd);

// Acts on the final exit event: the graceful marker, then the digest.
void app_on_run_event(shell::App& app, const shell::RunEvent& event);

}  // namespace quillon::lib
