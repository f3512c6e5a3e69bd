#include "settings/store/settings_save.h"

#include <filesystem>

#include "core/env.h"
#include "app/logger.h"
#include "core/json_writer.h"
#include "settings/os_specific_keys.h"
#include "settings/settings_write.h"
#include "settings/store/os_settings_store.h"
#include "core/env.h"
#include "settings/store/settings_paths.h"
#include "sync/sync_record_change.h"
#include "sync/utc_stamp.h"

namespace quillon::settings {

namespace {

// Puts the live values into the "macos" item and writes the file when they
// changed or a write is due. Returns the write error, if any.
core::Status save_os_values(const nlohmann::json& live) {
  auto& store = os_settings_store();
  std::lock_guard g(store.mu);
  std::string now = sync::utc_stamp_now();
  OsSettingsItem* item = nullptr;
  for (auto& it : store.data.items)
    if (it.id == kOsItemId) {
      item = &it;
      break;
    }
  bool changed = false;
  if (!item) {
    store.data.items.push_back({std::string(kOsItemId), now, live, false});
    changed = true;
  } else if (item->values != live) {
    item->values = live;
    item->updatedAt = now;
    item->seeded = false;
    changed = true;
  }
  if (!changed && !store.write_due) return {};
  auto w = os_settings_save(store.data);
  if (!w) {
    store.write_due = true;
    app::session_log_line(app::LogLevel::Error, "os-settings", "save failed: " + w.error());
    return w;
  }
  store.write_due = false;
  store.from_failed_read = false;
  return {};
}

std::optional<nlohmann::json> file_side_values() {
  if (auto f = file_side_os_values_get()) return f;
  auto text = core::env().read_file(settings_json_path());
  if (!text) return std::nullopt;
  auto j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return os_settings_values_from_map(j);
}

}  // namespace

core::Status settings_save(const Settings& s) {
  auto path = settings_json_path();
  auto map = settings_to_json_map(s);
  if (!map) {
    std::string text;
    settings_serialize(s, text);
    if (auto w = core::env().write_file_atomic(path, text); !w) return w;
    sync::sync_record_change(sync::SyncFileType::Settings);
    return {};
  }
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
  std::string text = core::json_write(*map, true);
  if (auto w = core::env().write_file_atomic(path, text); !w) return w;
  sync::sync_record_change(sync::SyncFileType::Settings);
  if (!os_write) return core::err("os_settings.json: " + os_write.error());
  return {};
}

}  // namespace quillon::settings
