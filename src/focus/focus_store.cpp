#include "focus/focus_store.h"

#include "app/json_file_store.h"
#include "app/store_files.h"
#include "auth/device_fingerprint.h"
#include "sync/sync_record_change.h"

namespace quillon::focus {

namespace {

using Store = app::JsonFileStore<FocusProfileData>;

bool mine(const FocusProfile& p, const std::string& fingerprint) {
  return p.deviceId.empty() || p.deviceId == fingerprint;
}

bool adopt_unowned(FocusProfileData& d) {
  app::ownership_check_foreign(kFocusProfilesFile, d.ownerId);
  return app::device_rows_adopt(d.profiles, auth::device_fingerprint());
}

Store& store() {
  static auto* s = new Store(app::JsonFileSpec<FocusProfileData>{
      .file_name = kFocusProfilesFile,
      .log_target = "focus",
      .per_user = true,
      .parse = [](std::string_view text) { return focus_data_from_json(text); },
      .serialize = [](const FocusProfileData& d) { return focus_data_to_pretty_json(d); },
      .empty = {},
      .after_load = adopt_unowned,
      .stamp_owner = [](FocusProfileData& d, const std::string& user) { d.ownerId = user; },
      .after_save = [] { sync::sync_record_change(sync::SyncFileType::FocusProfiles); },
      // Unowned profiles count as this device's, as they do at loading.
      .keep_file_rows =
          [](FocusProfileData& value, FocusProfileData&& file) {
            std::string fp = auth::device_fingerprint();
            value.profiles = app::device_rows_merged(std::move(value.profiles), std::move(file.profiles),
                                                     [&](const FocusProfile& p) { return mine(p, fp); });
            value.ownerId = std::move(file.ownerId);
          },
  });
  return *s;
}

}  // namespace

std::vector<FocusProfile> focus_profiles_get_all() {
  std::string fp = auth::device_fingerprint();
  std::vector<FocusProfile> out;
  for (const auto& p : store().snapshot()->profiles)
    if (mine(p, fp)) out.push_back(p);
  return out;
}

std::optional<FocusProfile> focus_profile_find(const std::string& id) {
  std::string fp = auth::device_fingerprint();
  for (const auto& p : store().snapshot()->profiles)
    if (mine(p, fp) && p.id == id) return p;
  return std::nullopt;
}

core::Status focus_store_change(const std::function<bool(std::vector<FocusProfile>& mine)>& change) {
  std::string fp = auth::device_fingerprint();
  auto w = store().write();
  std::vector<FocusProfile> own;
  std::vector<FocusProfile> others;
  for (auto& p : w->profiles) (mine(p, fp) ? own : others).push_back(p);
  if (!change(own)) return {};
  // The store holds the change whether or not the save succeeds.
  w->profiles = std::move(others);
  for (auto& p : own) w->profiles.push_back(std::move(p));
  return store().save(std::move(w));
}

core::Status focus_profiles_reload() { return store().reload(); }

void focus_store_reset() { store().reset(); }

}  // namespace quillon::focus
