// The AppleScript tool (/usr/bin/osascript on the real system), as far as
// the program uses it: the Finder-selection script answers the simulated
// Finder's selection (set through POST /finder), one POSIX path a line,
// folders with a trailing "/"; it exits 1 when no Finder application runs.
// Every other script fails (exit 1). Any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::platform::host {

inline constexpr const char* kFinderBundleId = "com.apple.finder";

struct ToolRun {
  std::optional<int> exit_code;  // none: ended by a signal
  std::string output;
};

core::Result<ToolRun> osascript_tool_run(const std::vector<std::string>& argv);

void finder_selection_set(std::vector<std::string> paths);
std::vector<std::string> finder_selection();

}  // namespace quillon::platform::host
