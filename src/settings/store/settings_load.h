// Producing the user's Settings from the data folder: settings.json, else the
// settings embedded in a legacy snippets.json, else the defaults; the
// OS-specific overlay; `rememberEnabled`, `wordsAloudEnabled` and
// `autoPrettifyEnabled` switched off; the one-time migrations of older
// values (saved when one changed something). Every call reads settings.json
// anew into its store (settings_file.h). Any thread.
//
// A settings.json that exists but cannot be read or parsed is set aside
// ("settings.json.invalid-<UTC time>", logged at ERROR) at the failed read,
// and the load answers the error; nothing is written in its place.
#pragma once

#include "core/result.h"
#include "settings/settings.h"

namespace quillon::settings {

core::Result<Settings> settings_load();
// The loaded record, or the defaults when the load failed (silently).
Settings settings_or_default(core::Result<Settings> loaded);

// The migrations, exposed for their tests. `has_key` tells whether the file's
// top-level object holds a key. Each returns whether it changed the record.
struct SettingsFileKeys {
  virtual ~SettingsFileKeys() = default;
  virtual bool has(std::string_view key) const = 0;
};
bool settings_migrate(Settings& s, const SettingsFileKeys& keys);

// The layout id derived from a forced keyboard layout text ("0000" and four
// upper-case hex digits), or none when the text does not give one.
std::optional<std::string> forced_keyboard_klid_from_layout(std::string_view layout);

}  // namespace quillon::settings
