#include "settings/store/settings_save.h"

#include "app/logger.h"
#include "settings/os_specific_keys.h"
#include "settings/settings_read.h"
#include "settings/store/os_settings_store.h"
#include "settings/store/settings_file.h"
#include "sync/utc_stamp.h"

namespace quillon::settings {

namespace {

// Puts the live values into the "macos" item and writes the file when they
// changed or a write is due. Returns the write error, if any.
core::Status save_os_values(const nlohmann::json& live) {
  auto& store = os_settings_store();
  auto w = store.file.write();
  std::string now = sync::utc_stamp_now();
  OsSettingsItem* item = nullptr;
  for (auto& it : w.data().items)
    if (it.id == kOsItemId) {
      item = &it;
      break;
    }
  bool changed = false;
  if (!item) {
    w.data().items.push_back({std::string(kOsItemId), now, live, false});
    changed = true;
  } else if (item->values != live) {
    item->values = live;
    item->updatedAt = now;
    item->seeded = false;
    changed = true;
  }
  if (!changed && !store.write_due()) return {};
  auto saved = store.file.save(std::move(w));
  if (!saved) {
    store.write_failed.store(true);
    app::session_log_line(app::LogLevel::Error, "os-settings", "save failed: " + saved.error());
    return saved;
  }
  store.write_failed.store(false);
  return {};
}

std::optional<nlohmann::json> file_side_values() {
  if (auto f = file_side_os_values_get()) return f;
  auto file = settings_file_store().snapshot();
  if (!*file || !(*file)->map.is_object()) return std::nullopt;
  return os_settings_values_from_map((*file)->map);
}

core::Status write_settings_file(nlohmann::json map, const Settings& s) {
  auto& store = settings_file_store();
  // The record the written file reads as (the live one when the map does
  // not read back, which a map made from a record always does).
  auto record = map.is_object() ? settings_from_json_value(map) : core::Result<Settings>(s);
  auto w = store.write();
  w.data() = SettingsFile{std::move(map), record ? std::move(*record) : s};
  return store.save(std::move(w));
}

}  // namespace

core::Status settings_save(const Settings& s) {
  auto map = settings_to_json_map(s);
  if (!map) return write_settings_file(nullptr, s);
  nlohmann::json live = os_settings_values_from_map(*map);
  core::Status os_write = save_os_values(live);

  auto file_side = file_side_values();
  nlohmann::json defaults = settings_to_json_map(settings_default()).value_or(nlohmann::json::object());
  if (!file_side) file_side = os_settings_values_from_map(defaults);
  for (auto key : OS_SPECIFIC_KEYS) {
    const std::string k(key);
    auto f = file_side->find(k);
    if (f != file_side->end() && !f->is_null())
      (*map)[k] = *f;
    else if (auto d = defaults.find(k); d != defaults.end())
      (*map)[k] = *d;
    else
      map->erase(k);
  }
  if (auto w = write_settings_file(std::move(*map), s); !w) return w;
  if (!os_write) return core::err("os_settings.json: " + os_write.error());
  return {};
}

}  // namespace quillon::settings
