#include "app/unreadable_file.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <system_error>

#include "app/logger.h"
#include "core/clock.h"

namespace quillon::app {

namespace {

std::string utc_file_stamp() {
  auto t = std::chrono::system_clock::to_time_t(core::clock().utc_now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

}  // namespace

std::filesystem::path set_aside_unreadable_file(const std::filesystem::path& path,
                                                std::string_view target, std::string_view reason) {
  namespace fs = std::filesystem;
  std::string base = path.filename().string() + ".invalid-" + utc_file_stamp();
  fs::path aside = path.parent_path() / base;
  // Two failures within one second keep both copies.
  for (int n = 1; fs::exists(aside); ++n) aside = path.parent_path() / (base + "-" + std::to_string(n));
  std::error_code ec;
  fs::rename(path, aside, ec);
  if (ec) {
    session_log_line(LogLevel::Error, target,
                     path.filename().string() + " could not be read (" + std::string(reason) +
                         ") and could not be set aside: " + ec.message());
    return {};
  }
  session_log_line(LogLevel::Error, target,
                   path.filename().string() + " could not be read (" + std::string(reason) + "); kept as " +
                       aside.filename().string());
  return aside;
}

}  // namespace quillon::app
