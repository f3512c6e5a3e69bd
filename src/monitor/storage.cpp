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
  const std::string fp = auth::device_fingerprint();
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
  });
  return *s;
}

// What a save writes: the file's profiles of other machines (unowned ones
// included) in file order, then the store's own, with the store's connection
// settings and the file's owner. A missing file holds no others; an
// unreadable one is set aside and the others the store last read stand in
// (an error when it cannot be set aside, so it is never replaced).
core::Result<MonitorProfileData> merged_with_file(const MonitorProfileData& work, const std::string& fp) {
  std::vector<MonitorProfile> own;
  std::vector<MonitorProfile> others;
  for (const auto& p : work.profiles) (mine(p, fp) ? own : others).push_back(p);

  auto text = app::json_store_detail::read_text(store().path());
  std::optional<MonitorProfileData> file;
  std::string reason;
  if (!text) {
    reason = text.error();
  } else if (*text) {
    if (auto parsed = monitor_profile_data_parse(**text)) file = std::move(*parsed);
    else reason = parsed.error();
  } else {
    file = MonitorProfileData{};
  }
  if (!file && !app::json_store_detail::set_aside(store().path(), kLogTarget, reason))
    return core::err(std::string(kMonitorProfilesFile) + " could not be read and was not set aside; not replacing it");

  MonitorProfileData out = work;
  out.profiles.clear();
  if (file) {
    for (auto& p : file->profiles)
      if (!mine(p, fp)) out.profiles.push_back(std::move(p));
    out.ownerId = file->ownerId;
  } else {
    out.profiles = std::move(others);
  }
  for (auto& p : own) out.profiles.push_back(std::move(p));
  return out;
}

// Runs `change` on the whole value under the write lock, then merges and
// saves when it answers true.
core::Status change_and_save(const std::function<bool(MonitorProfileData& d, const std::string& fp)>& change) {
  const std::string fp = auth::device_fingerprint();
  auto w = store().write();
  if (!change(w.data(), fp)) return {};
  auto merged = merged_with_file(w.data(), fp);
  if (!merged) return core::err(merged.error());
  w.data() = std::move(*merged);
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
