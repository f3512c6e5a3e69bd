// The system's open tool (/usr/bin/open on the real system): opens a file, a
// folder, a URL or a settings pane. On the host every start is recorded for
// the control surface's `opened` list; where a desktop exists (DISPLAY set) a
// single path or URL is also handed to xdg-open, without a shell and without
// waiting. A test can make the start fail with a system error text.
// Any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::platform::host {

struct OpenedRecord {
  std::string tool;               // "open"
  std::vector<std::string> argv;  // the arguments after the tool's name
};

// Starts the open tool with the arguments and does not wait for it. The error
// is the system's reason when the tool could not be started.
core::Status open_tool_start(const std::vector<std::string>& argv);

// `open -a <folder>.app [--args ...]` on an existing bundle folder also starts a
// simulated application from it (bundle path the folder, name the folder's
// name without ".app"), frontmost, as the system would.

// Runs the open tool and waits for it to end, as a caller that reads its exit
// status does: the status the system's tool ends with (1 for `-a` naming an
// application that does not exist, and for a lone file path that does not
// exist; 0 otherwise), or the reason it could not start. It is recorded and
// acts like open_tool_start; a run that fails opens nothing.
core::Result<int> open_tool_run(const std::vector<std::string>& argv);

// A program started directly (never through a shell): recorded with the
// program's path as `tool` and its arguments; the host runs nothing. The
// error is "No such file or directory" for a path that does not exist.
core::Status program_start(const std::string& path, const std::vector<std::string>& args);

std::vector<OpenedRecord> opened_records();
// Makes every later start fail with this text (none: starts succeed again).
void set_open_tool_failure(std::optional<std::string> error);
// Forgets the records and the failure.
void reset_open_tool();

}  // namespace quillon::platform::host
