#include "app/log_commands.h"

#include <filesystem>
#include <system_error>

#include "app/data_folder.h"
#include "core/utf8.h"

namespace quillon::app {

LogLevel log_level_from_page_text(std::string_view level) {
  if (level == "error" || level == "uncaught" || level == "unhandledrejection") return LogLevel::Error;
  if (level == "warn") return LogLevel::Warn;
  if (level == "debug") return LogLevel::Debug;
  return LogLevel::Info;
}

void session_log_write(const std::string& level, const std::string& msg,
                       const std::optional<std::string>& window_label) {
  std::string target = window_label && !window_label->empty() ? "fe/" + *window_label : "fe";
  session_log_line(log_level_from_page_text(level), target, msg);
}

void logs_set_verbose(bool enabled) {
  log_set_min_level(enabled ? LogLevel::Debug : LogLevel::Info);
  session_log_line(LogLevel::Info, "session", enabled ? "log verbosity set to DEBUG" : "log verbosity set to INFO");
}

std::string logs_get_dir() { return core::utf8_lossy(logs_dir().native()); }

void logs_open_folder() {
  // Like the log's own start: private folders inside a known data folder.
  if (data_root_dir()) {
    if (ensure_app_data_dir()) (void)ensure_private_dir(logs_dir());
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(logs_dir(), ec);
}

}  // namespace quillon::app
