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
  std::string fp = auth::device_fingerprint();
  if (fp.empty()) return false;
  bool changed = false;
  for (auto& p : d.profiles)
    if (p.deviceId.empty()) {
      p.deviceId = fp;
      changed = true;
    }
  return changed;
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
  });
  return *s;
}

// The other devices' profiles and the owner as the file holds them now. A
// missing file holds none; an unreadable one is set aside and the store's own
// copy of the others stands in (an error when it cannot be set aside).
core::Result<FocusProfileData> merged_with_file(const FocusProfileData& work, const std::string& fp) {
  std::vector<FocusProfile> others;
  std::vector<FocusProfile> own;
  for (const auto& p : work.profiles) (mine(p, fp) ? own : others).push_back(p);

  auto text = app::json_store_detail::read_text(store().path());
  std::optional<FocusProfileData> file;
  std::string reason;
  if (!text) {
    reason = text.error();
  } else if (*text) {
    if (auto parsed = focus_data_from_json(**text)) file = std::move(*parsed);
    else reason = parsed.error();
  } else {
    file = FocusProfileData{};
  }
  if (!file && !app::json_store_detail::set_aside(store().path(), "focus", reason))
    return core::err(std::string(kFocusProfilesFile) + " could not be read and was not set aside; not replacing it");

  FocusProfileData out;
  if (file) {
    // Unowned profiles count as this device's, as they do at loading.
    for (auto& p : file->profiles)
      if (!mine(p, fp)) out.profiles.push_back(std::move(p));
    out.ownerId = file->ownerId;
  } else {
    out.profiles = std::move(others);
    out.ownerId = work.ownerId;
  }
  for (auto& p : own) out.profiles.push_back(std::move(p));
  return out;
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
  auto merged = merged_with_file(w.data(), fp);
  if (!merged) return core::err(merged.error());
  w.data() = std::move(*merged);
  return store().save(std::move(w));
}

core::Status focus_profiles_reload() { return store().reload(); }

void focus_store_reset() { store().reset(); }

}  // namespace quillon::focus
