#include "app/unreadable_file.h"

#include <string>

#include "app/logger.h"
#include "core/env.h"

namespace quillon::app {

std::filesystem::path set_aside_unreadable_file(const std::filesystem::path& path,
                                                std::string_view target, std::string_view reason) {
  auto aside = core::env().set_aside(path);
  if (!aside) {
    session_log_line(LogLevel::Error, target,
                     path.filename().string() + " could not be read (" + std::string(reason) +
                         ") and could not be set aside: " + aside.error());
    return {};
  }
  session_log_line(LogLevel::Error, target,
                   path.filename().string() + " could not be read (" + std::string(reason) + "); kept as " +
                       aside->filename().string());
  return *aside;
}

}  // namespace quillon::app
