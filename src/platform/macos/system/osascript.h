// Running AppleScript through the system's tool (/usr/bin/osascript), with
// the arguments as a vector (never a shell). Here the host's stand-in
// answers. Any thread; blocks until the tool ends.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::platform::macos {

struct OsascriptRun {
  std::optional<int> exit_code;  // none: ended by a signal
  std::string output;            // standard output
};

// The error: the tool could not be started.
core::Result<OsascriptRun> osascript_run(const std::vector<std::string>& argv);

}  // namespace quillon::platform::macos
