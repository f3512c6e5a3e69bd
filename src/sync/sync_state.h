// SyncState: the contents of sync_state.json, the sync settings and the
// persisted pending queue, with its reader, writer and the one locked
// read-change-write that every writer of the file goes through.
//
// File form (pretty, two-space indent, nulls written), in this key order:
//   "lastSyncTime"           text or null      (absent: null)
//   "pendingChanges"         [{"file_type", "timestamp"}]   required
//   "syncEnabled"            boolean                        required
//   "syncIntervalSecs"       unsigned seconds               required
//   "lastBackupSnapshotDate" "%Y-%m-%d" or null (absent: null)
//   "cloudVaultExists"       boolean or null   (absent: null)
//   "syncIntervalV2"         boolean           (absent: false)
// The reader ignores unknown keys, refuses a repeated key and also takes the
// seven values as an array in that order (the first four required). A kind
// name that is not one of the 23 makes the file unreadable.
//
// A missing file reads as the defaults; a file that exists but cannot be
// parsed is set aside (logged at ERROR) and reads as the defaults, so the
// next save never overwrites something the user could still recover.
// Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "sync/sync_record_change.h"

namespace quillon::sync {

inline constexpr uint64_t kDefaultSyncIntervalSecs = 900;
// The interval of the earlier scheme that the carry-over replaces.
inline constexpr uint64_t kLegacySyncIntervalSecs = 300;

struct SyncState {
  std::optional<std::string> last_sync_time;
  PendingQueue pending_changes;
  bool sync_enabled = true;
  uint64_t sync_interval_secs = kDefaultSyncIntervalSecs;
  std::optional<std::string> last_backup_snapshot_date;
  std::optional<bool> cloud_vault_exists;
  bool sync_interval_v2 = true;
  bool operator==(const SyncState&) const = default;
};

// The text forms. The reader answers the JSON reader's message on failure.
core::Result<SyncState> sync_state_from_json_str(std::string_view text);
std::string sync_state_to_json_str(const SyncState& state);

// Never fails: the defaults when the file is missing or unreadable.
SyncState sync_state_load();
// "Failed to create directory: …" or "Write error: …" on failure.
core::Status sync_state_save(const SyncState& state);

// Loads, lets `change` edit the state and saves it, all under the file's
// process-wide lock, so concurrent writers never lose each other's changes.
// `change` must not call back into this file's functions.
core::Status sync_state_update(const std::function<void(SyncState&)>& change);

// The carry-over of the interval to the current scheme, done once when the
// sync manager is created: while "syncIntervalV2" is false an interval of
// exactly 300 s becomes 900 s and the flag is set. True when it changed.
bool sync_state_carry_over_interval(SyncState& state);

}  // namespace quillon::sync
