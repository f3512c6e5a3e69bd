// The logger's front-end commands: pages write their console lines into the
// session log, tune its verbosity and find the logs folder. Bodies only; the
// command table registers them. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/logger.h"

namespace quillon::app {

// "error", "uncaught", "unhandledrejection" -> Error; "warn" -> Warn;
// "debug" -> Debug; any other text -> Info. Exact, case-sensitive.
LogLevel log_level_from_page_text(std::string_view level);

// `session_log_write`: one session log line with target "fe/<label>", or "fe"
// without a label (absent or empty).
void session_log_write(const std::string& level, const std::string& msg,
                       const std::optional<std::string>& window_label);

// `logs_set_verbose`: minimum level Debug when enabled, else Info; then the
// INFO line "log verbosity set to DEBUG|INFO" (target "session").
void logs_set_verbose(bool enabled);

// `logs_get_dir`: the logs folder as text, bytes that are not UTF-8 replaced.
std::string logs_get_dir();

// `logs_open_folder`: creates the logs folder and its parents when missing;
// a failure is ignored. Opens nothing: the page shows the folder itself.
void logs_open_folder();

}  // namespace quillon::app
