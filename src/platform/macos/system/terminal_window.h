// A terminal window of this computer in which one interactive command runs
// while the user watches: the lines before it, the command (an argument
// vector, never a shell text), the lines after it, a pause, then the window
// closes. Blocks its caller until the window has closed. Any thread except
// the main thread.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::platform::macos {

struct TerminalWindowRun {
  std::vector<std::string> lines_before;
  std::vector<std::string> argv;
  std::vector<std::string> lines_after;
  std::chrono::milliseconds close_pause{3000};
};

// The window's outcome; the command's own exit status is not examined.
// Errors: "Failed to write temp batch file: <reason>" when the window's
// script cannot be written, "Failed to open terminal: <reason>" when the
// window cannot be opened.
core::Status terminal_window_run(const TerminalWindowRun& run);

}  // namespace quillon::platform::macos
