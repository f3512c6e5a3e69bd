#include "settings/settings.h"

#include <string>
#include <unordered_map>

namespace quillon::settings {

Settings settings_default() { return Settings{}; }

std::optional<size_t> settings_field_ident(std::string_view key) {
  static const std::unordered_map<std::string_view, size_t> kIndex = [] {
    std::unordered_map<std::string_view, size_t> m;
    m.reserve(kSettingsFieldCount * 2);
    for (size_t i = 0; i < kSettingsFieldCount; ++i) m.emplace(kSettingsKeys[i], i);
    return m;
  }();
  auto it = kIndex.find(key);
  if (it == kIndex.end()) return std::nullopt;
  return it->second;
}

}  // namespace quillon::settings
