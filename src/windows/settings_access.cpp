#include "windows/settings_access.h"

#include "windows/windows_parts.h"

namespace quillon::windows {

std::optional<settings::Settings> windows_settings_snapshot() {
  auto fn = windows_parts().settings_snapshot;
  if (!fn) return std::nullopt;
  return fn();
}

void windows_settings_commit(const settings::Settings& s) {
  if (auto fn = windows_parts().settings_commit) fn(s);
}

}  // namespace quillon::windows
