#include "monitor/storage.h"

#include "app/json_file_store.h"
#include "app/store_files.h"
#include "auth/device_fingerprint.h"
#include "sync/sync_record_change.h"

namespace quillon::monitor {

namespace {

constexpr const char* kLogTarget = "monitor";

using Store = app::JsonFileStore<MonitorProfileData>;

bool mine(const MonitorProfile& p, const std::string& fingerprint) { return p.deviceId == fingerprint; }

// Gives every unowned profile this machine's fingerprint; true when one
// changed (the store then writes the file back, without a sync change).
bool adopt_unowned(MonitorProfileData& d) {
  app::ownership_check_foreign(kMonitorProfilesFile, d.ownerId);
  return app::device_rows_adopt(d.profiles, auth::device_fingerprint());
}

Store& store() {
  static auto* s = new Store(app::JsonFileSpec<MonitorProfileData>{
      .file_name = kMonitorProfilesFile,
      .log_target = kLogTarget,
      .per_user = true,
      .parse = [](std::string_view text) { return monitor_profile_data_parse(text); },
      .serialize = [](const MonitorProfileData& d) { return monitor_profile_data_serialize(d); },
      .empty = {},
      .after_load = adopt_unowned,
      .stamp_owner = [](MonitorProfileData& d, const std::string& user) { d.ownerId = user; },
      .after_save = [] { sync::sync_record_change(sync::SyncFileType::MonitorProfiles); },
      // The store's connection settings stay; profiles of other machines
      // (unowned ones included) come from the file.
      .keep_file_rows =
          [](MonitorProfileData& value, MonitorProfileData&& file) {
            const std::string fp = auth::device_fingerprint();
            value.profiles = app::device_rows_merged(std::move(value.profiles), std::move(file.profiles),
                                                     [&](const MonitorProfile& p) { return mine(p, fp); });
            value.ownerId = std::move(file.ownerId);
          },
  });
  return *s;
}

// Runs `change` on the whole value under the write lock and saves (merged
// with the file's other machines' profiles) when it answers true.
core::Status change_and_save(const std::function<bool(MonitorProfileData& d, const std::string& fp)>& change) {
  const std::string fp = auth::device_fingerprint();
  auto w = store().write();
  if (!change(w.data(), fp)) return {};
  return store().save(std::move(w));
}

}  // namespace

std::filesystem::path monitor_profiles_path() { return store().path(); }

core::Result<MonitorProfileData> monitor_profiles_load() { return store().load_file(); }

std::vector<MonitorProfile> monitor_profiles_get_all() {
  const std::string fp = auth::device_fingerprint();
  std::vector<MonitorProfile> out;
  for (const auto& p : store().snapshot()->profiles)
    if (mine(p, fp)) out.push_back(p);
  return out;
}

std::optional<MonitorProfile> monitor_profiles_find(const std::string& id) {
  const std::string fp = auth::device_fingerprint();
  for (const auto& p : store().snapshot()->profiles)
    if (mine(p, fp) && p.id == id) return p;
  return std::nullopt;
}

core::Status monitor_store_change(const std::function<bool(std::vector<MonitorProfile>& mine)>& change) {
  return change_and_save([&](MonitorProfileData& d, const std::string& fp) {
    std::vector<MonitorProfile> own;
    std::vector<MonitorProfile> others;
    for (auto& p : d.profiles) (mine(p, fp) ? own : others).push_back(std::move(p));
    const bool changed = change(own);
    // The store holds the change whether or not the save succeeds.
    d.profiles = std::move(others);
    for (auto& p : own) d.profiles.push_back(std::move(p));
    return changed;
  });
}

core::Status monitor_profiles_reload() { return store().reload(); }

void monitor_store_reset() { store().reset(); }

MonitorSshConfig monitor_ssh_config_get() {
  auto snap = store().snapshot();
  return {snap->sshEnabled, snap->sshHost, snap->sshPort, snap->sshUser};
}

core::Status monitor_ssh_config_update(bool enabled, std::string host, uint16_t port, std::string user) {
  return change_and_save([&](MonitorProfileData& d, const std::string&) {
    d.sshEnabled = enabled;
    d.sshHost = std::move(host);
    d.sshPort = port;
    d.sshUser = std::move(user);
    return true;
  });
}

}  // namespace quillon::monitor
