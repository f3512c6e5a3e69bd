#include "app/log_commands.h"

#include <filesystem>
#include <system_error>

#include "app/data_folder.h"

namespace quillon::app {

namespace {

// UTF-8 with every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    uint32_t min = 0;
    if (b < 0x80) len = 1;
    else if (b >= 0xC2 && b <= 0xDF) len = 2, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) len = 3, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) len = 4, min = 0x10000;
    bool ok = len > 0 && i + len <= s.size();
    uint32_t cp = len == 1 ? b : (b & (0xFF >> (len + 1)));
    for (size_t k = 1; ok && k < len; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (c & 0x3F);
    }
    if (ok && len > 1 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace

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

std::string logs_get_dir() { return utf8_lossy(logs_dir().native()); }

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
