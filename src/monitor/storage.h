// The monitor profile store: this machine's monitor profiles and the
// remote-Mac connection settings, kept in monitor_profiles.json beside the
// profiles of the account's other machines.
//
// The store loads the file on first use (a missing file gives no profiles and
// the default connection settings). Profiles without a `deviceId` are adopted
// by this machine (given its fingerprint) and the file is written back at
// once, without a sync change. Readers see only this machine's profiles, in
// store order. A change runs under the store's write lock and is saved
// whole: the file is read again, this machine's profiles in it are replaced
// by the store's (appended after the other machines' profiles, which keep
// their order), the connection settings are the store's, the signed-in
// account is stamped as `ownerId` (signed out, the file's owner stays), and a
// successful save records the sync change MonitorProfiles.
//
// A file that exists but cannot be read is set aside (<name>.invalid-<time>)
// at the failed read, also when a save re-reads it: that save then writes the
// other machines' profiles the store last read, so nothing is dropped unseen.
// A failed save answers its error and keeps the change in memory.
//
// Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "monitor/monitor_profile.h"

namespace quillon::monitor {

inline constexpr const char* kMonitorProfilesFile = "monitor_profiles.json";

// <data folder>/monitor_profiles.json.
std::filesystem::path monitor_profiles_path();
// The file as it is now, unfiltered: the defaults when missing, the read or
// parse error otherwise. Leaves the store and the file alone.
core::Result<MonitorProfileData> monitor_profiles_load();

// A copy of this machine's profiles in store order.
std::vector<MonitorProfile> monitor_profiles_get_all();
// The first profile of this machine with the id (exact comparison).
std::optional<MonitorProfile> monitor_profiles_find(const std::string& id);

// Runs `change` on this machine's profiles under the write lock and saves
// when it answers true; the save's error, otherwise nothing. The change
// stays in the store when the save fails.
core::Status monitor_store_change(const std::function<bool(std::vector<MonitorProfile>& mine)>& change);

// Replaces the store, connection settings included, with the file's content
// (after a sync download, at a user switch); a file that cannot be read keeps
// the store and answers the reason.
core::Status monitor_profiles_reload();
// Forgets the store: the next use loads the file (sign-out, user switch).
void monitor_store_reset();

struct MonitorSshConfig {
  bool enabled = false;
  std::string host;
  uint16_t port = kDefaultSshPort;
  std::string user;
  bool operator==(const MonitorSshConfig&) const = default;
};

MonitorSshConfig monitor_ssh_config_get();
// Stores the four values as given (no check: every port 0..65535 is kept)
// and saves; the save's error.
core::Status monitor_ssh_config_update(bool enabled, std::string host, uint16_t port, std::string user);

}  // namespace quillon::monitor
