#include "quicklaunch/quicklaunch_store.h"

#include "app/json_file_store.h"
#include "auth/device_fingerprint.h"
#include "sync/sync_record_change.h"

namespace quillon::quicklaunch {

namespace {

using Store = app::JsonFileStore<QuickLaunchData>;
using Pins = app::JsonFileStore<PinMap>;

bool mine(const QuickLaunchApp& a, const std::string& fp) { return fp.empty() || a.deviceId.empty() || a.deviceId == fp; }

Store& store() {
  static auto* s = new Store(app::JsonFileSpec<QuickLaunchData>{
      .file_name = kQuickLaunchFile,
      .log_target = "quicklaunch",
      .per_user = true,
      .parse = [](std::string_view text) { return quicklaunch_data_from_text(text); },
      .serialize = {},
      .encode = [](const QuickLaunchData& d) { return quicklaunch_data_encode(d); },
      .empty = {},
      .after_load =
          [](QuickLaunchData& d) {
            const bool stamped = quicklaunch_stamp_device_ids(d, auth::device_fingerprint());
            return quicklaunch_migrate_legacy_logins(d) || stamped;
          },
      .stamp_owner = [](QuickLaunchData& d, const std::string& user) { d.ownerId = user; },
      .after_save = [] { sync::sync_record_change(sync::SyncFileType::QuickLaunchApps); },
      // A save keeps the other devices' entries as the file holds them now
      // (in their current form).
      .keep_file_rows =
          [](QuickLaunchData& value, QuickLaunchData&& file) {
            const std::string fp = auth::device_fingerprint();
            (void)quicklaunch_migrate_legacy_logins(file);
            value.apps = app::device_rows_merged(std::move(value.apps), std::move(file.apps),
                                                 [&](const QuickLaunchApp& a) { return mine(a, fp); });
          },
  });
  return *s;
}

Pins& pins() {
  static auto* s = new Pins(app::JsonFileSpec<PinMap>{
      .file_name = kPinsFile,
      .log_target = "quicklaunch",
      .per_user = true,
      .parse = [](std::string_view text) { return pins_from_text(text); },
      .serialize = [](const PinMap& p) { return pins_to_text(p); },
      .encode = {},
      .empty = {},
      .after_load = {},
      .stamp_owner = {},
      .after_save = {},
  });
  return *s;
}

}  // namespace

std::vector<QuickLaunchApp> quicklaunch_store_get_all() {
  const std::string fp = auth::device_fingerprint();
  std::vector<QuickLaunchApp> out;
  for (const auto& a : store().snapshot()->apps)
    if (mine(a, fp)) out.push_back(a);
  return out;
}

std::optional<QuickLaunchApp> quicklaunch_store_find(const std::string& id) {
  const std::string fp = auth::device_fingerprint();
  for (const auto& a : store().snapshot()->apps)
    if (mine(a, fp) && a.id == id) return a;
  return std::nullopt;
}

core::Status quicklaunch_store_change(const std::function<bool(std::vector<QuickLaunchApp>& mine)>& change) {
  const std::string fp = auth::device_fingerprint();
  auto w = store().write();
  std::vector<QuickLaunchApp> own, others;
  for (auto& a : w->apps) (mine(a, fp) ? own : others).push_back(a);
  if (!change(own)) return {};
  w->apps = std::move(others);
  for (auto& a : own) w->apps.push_back(std::move(a));
  return store().save(std::move(w));
}

core::Status quicklaunch_apps_reload() { return store().reload(); }
void quicklaunch_store_reset() { store().reset(); }

PinMap quicklaunch_pins_load() { return *pins().snapshot(); }

void quicklaunch_pin_set(const std::string& id, Pin pin) {
  (void)pins().update([&](PinMap& m) {
    m[id] = std::move(pin);
    return true;
  });
}

void quicklaunch_pin_forget(const std::string& id) {
  (void)pins().update([&](PinMap& m) { return m.erase(id) > 0; });
}

void quicklaunch_pins_reset() { pins().reset(); }

}  // namespace quillon::quicklaunch
