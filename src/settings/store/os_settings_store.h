// The per-operating-system settings: os_settings.json as a JSON file store
// (OsSettingsStore over app/json_file_store.h), the forty OS-specific values
// as settings.json held them at the last load (FileSideOsValues), and the
// overlay that seeds the "macos" item from settings.json and lays its values
// over a loaded record. The split in the other direction is settings_save's
// (settings_save.h).
//
// File form: os_settings_data.h. Lock order: the settings cache's write lock,
// then the store's writer (inside it the signed-in account's and the sync
// queue's locks); FileSideOsValues is never taken while the writer is held.
// Any thread.
#pragma once

#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/json_file_store.h"
#include "core/result.h"
#include "settings/os_settings_data.h"
#include "settings/settings.h"

namespace quillon::settings {

inline constexpr std::string_view kOsItemId = "macos";
inline constexpr std::string_view kOsSeedDate = "2000-01-01T00:00:00+00:00";

// The record's value form as an object; none when it is not an object.
std::optional<nlohmann::json> settings_to_json_map(const Settings& s);
// The forty OS-specific keys of a settings object, null where it has none.
nlohmann::json os_settings_values_from_map(const nlohmann::json& map);
// True when `text` equals one of `names`, ASCII letters compared without case.
bool settings_modifier_name_in_list(std::string_view text, std::span<const std::string_view> names);
// A shortcut written for another system in this system's form: a "ctrl" or
// "control" part becomes "Cmd", unless a Cmd-like part is already there.
std::string os_shortcut_normalize(std::string_view shortcut);

// Reads os_settings.json: an empty value when it is absent, the read or JSON
// error otherwise. Leaves the store alone.
core::Result<OsSettingsData> os_settings_load();
// Makes `data` the store's content and writes it, with `ownerId` set to the
// signed-in user when there is one, then records the OsSettings change for
// sync.
core::Status os_settings_save(const OsSettingsData& data);
// Replaces the store's content by the file's ("Failed to reload os settings: "
// and the error when it cannot be read; the file is then set aside and the
// store is unchanged, with a write due).
core::Status os_settings_reload();

// The process-wide store, loaded at its first use; a file that exists but
// cannot be read is set aside then, and the store starts empty with a write
// due at the next settings save (`file.stands_in()`: seeding does not write
// the file, the next settings save does).
struct OsSettingsStore {
  app::JsonFileStore<OsSettingsData> file;
  // The file does not hold the store's value: a write failed, or an
  // unreadable file was set aside. The next settings save writes it even
  // when the live values equal the item.
  std::atomic<bool> write_failed{false};
  bool write_due() const { return write_failed.load() || file.stands_in(); }
};
OsSettingsStore& os_settings_store();
OsSettingsData os_settings_store_copy();

// FileSideOsValues.
void file_side_os_values_set(nlohmann::json values);
std::optional<nlohmann::json> file_side_os_values_get();

enum class OverlaySeeding { Allowed, Skip };
// Seeds or re-seeds the "macos" item from the record (when allowed), then lays
// the item's values over the record. `Skip` lays the item over without
// touching the item or the remembered file-side values (used for the
// defaults that stand in for an unreadable settings.json).
void settings_apply_os_overlay(Settings& s, OverlaySeeding seeding = OverlaySeeding::Allowed);

// Tests: forget the store and the file-side values.
void os_settings_reset_for_testing();

}  // namespace quillon::settings
