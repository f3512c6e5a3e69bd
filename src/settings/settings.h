// Settings: the user's whole configuration, one flat record of 340 named
// values (settings_fields.h lists them with their kinds and defaults, in
// declaration order). The record is a plain value: every holder owns its own
// copy, and copies are whole-record copies. Readers are in settings_read.h,
// writers in settings_write.h.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "settings/settings_fields.h"
#include "settings/settings_kinds.h"

namespace quillon::settings {

struct Settings {
#define QUILLON_SETTINGS_MEMBER(name, Kind, ...) kinds::Kind::type name{__VA_ARGS__};
  QUILLON_SETTINGS_FIELDS(QUILLON_SETTINGS_MEMBER)
#undef QUILLON_SETTINGS_MEMBER

  bool operator==(const Settings&) const = default;
};

// The number of keys, and each key in declaration order.
inline constexpr size_t kSettingsFieldCount = [] {
  size_t n = 0;
#define QUILLON_SETTINGS_COUNT(name, ...) ++n;
  QUILLON_SETTINGS_FIELDS(QUILLON_SETTINGS_COUNT)
#undef QUILLON_SETTINGS_COUNT
  return n;
}();

inline constexpr std::array<std::string_view, kSettingsFieldCount> kSettingsKeys = {
#define QUILLON_SETTINGS_KEY(name, ...) std::string_view(#name),
    QUILLON_SETTINGS_FIELDS(QUILLON_SETTINGS_KEY)
#undef QUILLON_SETTINGS_KEY
};

static_assert(kSettingsFieldCount == 340);

// The default record: every key at its default, each map and list empty,
// each optional text unset, `duroZivevoAutoparse` false.
Settings settings_default();

// The field position (0 to 339, declaration order) of a key, by exact,
// case-sensitive comparison; nothing for any other key.
std::optional<size_t> settings_field_ident(std::string_view key);

}  // namespace quillon::settings
