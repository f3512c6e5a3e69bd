// Temporary bridge to the session log until app/logger.h is in this branch:
// the same call shape as quillon::app::session_log_line. Replace the body with
// that call (and drop this file) when the logger lands.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace quillon::platform::macos {

enum class LogLevel : uint8_t { Debug = 1, Info, Warn, Error, Fatal };

inline void log_line(LogLevel level, std::string_view target, std::string_view msg) {
  if (level == LogLevel::Debug) return;
  static constexpr const char* kNames[] = {"", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
  std::fprintf(stderr, "%s [%.*s] %.*s\n", kNames[static_cast<int>(level)],
               static_cast<int>(target.size()), target.data(), static_cast<int>(msg.size()), msg.data());
}

}  // namespace quillon::platform::macos
