// CloudSyncMetadata: sync_metadata.json, the account's own record in the
// cloud of what the cloud copies hold. It has no local copy: a sync pass
// downloads it, reads and changes it while it syncs each kind, and uploads it
// when it changed.
//
// Written pretty (two-space indent), in this member order:
//   "version"             u32, required; written back as read
//   "<kind>UpdatedAt" x23  text, in kind order; left out when absent (null
//                          reads as absent)
//   "lastDeviceSync"      {device fingerprint: time}, required, may be {}
//   "zcContainers"        kind names sealed in the cloud, sorted; left out
//                          when empty
//   "profiles"            the earlier per-profile layout's marker; left out
//                          when absent, {} kept as {}
// Unknown members are dropped; a repeated member is refused. Pure; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "sync/sync_file_type.h"

namespace quillon::sync {

inline constexpr const char* kSyncMetadataFileName = "sync_metadata.json";
inline constexpr uint32_t kSyncMetadataVersion = 2;

struct CloudSyncMetadata {
  uint32_t version = kSyncMetadataVersion;
  std::array<std::optional<std::string>, kSyncFileTypeCount> updated_at;
  std::map<std::string, std::string> last_device_sync;
  std::vector<std::string> zc_containers;
  std::optional<std::map<std::string, nlohmann::json>> profiles;
  bool operator==(const CloudSyncMetadata&) const = default;
};

CloudSyncMetadata sync_metadata_default();

// The member name of a kind's time ("snippetsUpdatedAt", "geniusUpdatedAt", …).
std::string_view sync_metadata_member(SyncFileType kind);

std::optional<std::string> sync_metadata_updated_at(const CloudSyncMetadata& m, SyncFileType kind);
void sync_metadata_set_updated_at(CloudSyncMetadata& m, SyncFileType kind, std::optional<std::string> time);

// The reader answers the JSON reader's message ("missing field `version`",
// "duplicate field `lastDeviceSync`", type errors with their position).
core::Result<CloudSyncMetadata> sync_metadata_from_json_str(std::string_view text);
std::string sync_metadata_to_json_str(const CloudSyncMetadata& m);
// The written members as a value, to tell whether a pass changed it.
nlohmann::json sync_metadata_json_value(const CloudSyncMetadata& m);

// Whether the cloud holds a vault: a time for the vault or its configuration.
bool sync_metadata_has_cloud_vault(const CloudSyncMetadata& m);

// Whether the kind's name is in the container list (exact text).
bool zc_container_listed(SyncFileType kind, const std::vector<std::string>& list);

}  // namespace quillon::sync
