#include "monitor/commands.h"

#include "auth/device_fingerprint.h"
#include "core/console.h"
#include "crypto/uuid.h"
#include "monitor/monitor_parts.h"
#include "monitor/monitor_unavailable.h"
#include "monitor/ssh.h"
#include "monitor/storage.h"
#include "platform/macos/screen/monitor_info.h"
#include "settings/store/settings_store.h"
#include "sync/utc_stamp.h"

namespace quillon::monitor {

namespace {

std::string not_found(const std::string& id) { return "Profile not found: " + id; }

bool any_active(const std::vector<ProfileMonitorState>& monitors) {
  for (const auto& m : monitors)
    if (m.active) return true;
  return false;
}

// Entries without saved values take them from the stored entry of the same
// display: the same `deviceName`, or the same non-empty `devicePath`.
void carry_saved_values(std::vector<ProfileMonitorState>& given, const std::vector<ProfileMonitorState>& stored) {
  for (auto& g : given) {
    if (g.savedWidth) continue;
    for (const auto& s : stored) {
      const bool same_path = !g.devicePath.empty() && !s.devicePath.empty() && g.devicePath == s.devicePath;
      if (s.deviceName != g.deviceName && !same_path) continue;
      g.savedWidth = s.savedWidth;
      g.savedHeight = s.savedHeight;
      g.savedPositionX = s.savedPositionX;
      g.savedPositionY = s.savedPositionY;
      g.savedBitsPerPel = s.savedBitsPerPel;
      g.savedFrequency = s.savedFrequency;
      break;
    }
  }
}

template <class T>
void apply_patch(std::optional<T>& stored, Patch<T>& given) {
  if (given) stored = std::move(*given);
}

}  // namespace

core::Result<nlohmann::ordered_json> monitor_enumerate() {
  auto list = platform::macos::screen_list_displays();
  if (!list) return core::err(list.error());
  auto out = nlohmann::ordered_json::array();
  for (const auto& m : *list) out.push_back(platform::macos::monitor_info_json(m));
  return out;
}

nlohmann::ordered_json monitor_get_all_profiles() { return monitor_profiles_value(monitor_profiles_get_all()); }

core::Result<nlohmann::ordered_json> monitor_create_profile(
    std::string name, std::vector<ProfileMonitorState> monitors, std::optional<std::string> ssh_on_apply,
    std::optional<std::string> ssh_on_revert, std::optional<std::vector<RemoteMonitorDesiredState>> ssh_remote_states) {
  if (!any_active(monitors)) return core::err(kOneMonitorActive);
  MonitorProfile p;
  p.id = crypto::new_uuid_v4();
  p.name = std::move(name);
  p.deviceId = auth::device_fingerprint();
  p.monitors = std::move(monitors);
  p.showInRadial = true;
  p.createdAt = p.updatedAt = sync::utc_stamp_now();
  p.sshOnApply = std::move(ssh_on_apply);
  p.sshOnRevert = std::move(ssh_on_revert);
  p.sshRemoteStates = std::move(ssh_remote_states);
  auto saved = monitor_store_change([&](std::vector<MonitorProfile>& mine) {
    mine.push_back(p);
    return true;
  });
  if (!saved) return core::err(saved.error());
  return monitor_profile_value(p);
}

core::Result<nlohmann::ordered_json> monitor_update_profile(
    std::string id, std::optional<std::string> name, std::optional<std::vector<ProfileMonitorState>> monitors,
    std::optional<bool> show_in_radial, Patch<std::string> ssh_on_apply, Patch<std::string> ssh_on_revert,
    Patch<std::vector<RemoteMonitorDesiredState>> ssh_remote_states) {
  if (monitors && !any_active(*monitors)) return core::err(kOneMonitorActive);
  if (monitors)
    if (auto stored = monitor_profiles_find(id)) carry_saved_values(*monitors, stored->monitors);
  std::optional<MonitorProfile> updated;
  auto saved = monitor_store_change([&](std::vector<MonitorProfile>& mine) {
    for (auto& p : mine) {
      if (p.id != id) continue;
      if (name) p.name = std::move(*name);
      if (monitors) p.monitors = std::move(*monitors);
      if (show_in_radial) p.showInRadial = *show_in_radial;
      apply_patch(p.sshOnApply, ssh_on_apply);
      apply_patch(p.sshOnRevert, ssh_on_revert);
      apply_patch(p.sshRemoteStates, ssh_remote_states);
      p.updatedAt = sync::utc_stamp_now();
      updated = p;
      return true;
    }
    return false;
  });
  if (!updated) return core::err(not_found(id));
  if (!saved) return core::err(saved.error());
  return monitor_profile_value(*updated);
}

core::Status monitor_delete_profile(std::string id) {
  bool removed = false;
  auto saved = monitor_store_change([&](std::vector<MonitorProfile>& mine) {
    removed = std::erase_if(mine, [&](const MonitorProfile& p) { return p.id == id; }) > 0;
    return removed;
  });
  if (!removed) return core::err(not_found(id));
  if (!saved) return saved;
  if (auto tomb = monitor_parts().tombstone_record) tomb(id);
  return {};
}

core::Status monitor_apply_profile(std::string id) {
  if (!monitor_profiles_find(id)) return core::err(not_found(id));
  return monitor_handling_unavailable();
}

void monitor_confirm_apply() {
  core::print_out("[MonitorHandler] Display configuration confirmed");
  monitor_confirm_hide();
  if (auto emit = monitor_parts().emit_to_all) emit("monitor-confirmed", nullptr);
}

core::Status monitor_cycle_profile() { return monitor_profile_cycle(); }

core::Status monitor_restore_all() { return monitor_handling_unavailable(); }

core::Result<nlohmann::ordered_json> monitor_get_ssh_config() {
  if (auto gate = monitor_ssh_gate(); !gate) return core::err(gate.error());
  const auto c = monitor_ssh_config_get();
  nlohmann::ordered_json out;
  out["enabled"] = c.enabled;
  out["host"] = c.host;
  out["port"] = c.port;
  out["user"] = c.user;
  return out;
}

core::Status monitor_update_ssh_config(bool enabled, std::string host, uint16_t port, std::string user) {
  if (auto gate = monitor_ssh_gate(); !gate) return gate;
  if (port == 0) return core::err("SSH port must be between 1 and 65535");
  return monitor_ssh_config_update(enabled, std::move(host), port, std::move(user));
}

void monitor_confirm_hide() {
  if (auto hide = monitor_parts().confirm_window_hide) hide();
}

core::Status monitor_profile_cycle() {
  if (monitor_profiles_get_all().empty()) return core::err(kNoProfilesDefined);
  if (auto s = settings::settings_snapshot(); !s) return core::err(s.error());
  return monitor_handling_unavailable();
}

void monitor_cycle_hotkey_job() {
  if (auto st = monitor_profile_cycle(); !st) core::print_err("[MonitorHandler] Error: {}", st.error());
}

}  // namespace quillon::monitor
