#include "platform/macos/system/terminal_window.h"

#include "platform/host/terminal.h"

namespace quillon::platform::macos {

core::Status terminal_window_run(const TerminalWindowRun& run) {
  auto failure = host::terminal_run({run.lines_before, run.argv, run.lines_after, run.close_pause});
  if (!failure) return {};
  if (failure->stage == host::TerminalFailure::Stage::Script)
    return core::err("Failed to write temp batch file: " + failure->reason);
  return core::err("Failed to open terminal: " + failure->reason);
}

}  // namespace quillon::platform::macos
