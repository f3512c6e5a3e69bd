// The bodies of the four sync commands of the main window. They work on the
// sync manager when one exists, on sync_state.json otherwise; each waits for
// a running pass (they take the manager's lock). The command table applies
// the sign-in gate of sync_now, sync_set_enabled and sync_set_interval.
//
//   sync_now            one pass: its SyncResult (refusals such as "Sync is
//                       disabled" are results), "Sync not initialized", or
//                       the pass's error text; signed in while sync is still
//                       starting, it waits for the manager (kSyncStartWait)
//   sync_get_status     SyncStatus {isSyncing, lastSync, pendingChanges,
//                       isOnline, syncEnabled, syncIntervalSecs,
//                       pendingKinds}: lastSync is the start of the last
//                       pass without errors; pendingKinds names the kinds whose
//                       changes have not reached the cloud
//   sync_set_enabled    stores "syncEnabled"; switching on without a
//                       manager builds one for the signed-in session (no
//                       loop: a running loop picks it up)
//   sync_set_interval   stores "syncIntervalSecs" as given (0 included)
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "core/result.h"

namespace quillon::sync {

// The longest sync_now waits for a manager that is starting.
inline constexpr std::chrono::milliseconds kSyncStartWait{3000};

struct SyncStatus {
  bool isSyncing = false;
  std::optional<std::string> lastSync;
  uint64_t pendingChanges = 0;
  bool isOnline = false;
  bool syncEnabled = true;
  uint64_t syncIntervalSecs = 0;
  std::vector<std::string> pendingKinds;  // the kinds of the pending changes, in queue order
  bool operator==(const SyncStatus&) const = default;
};

SyncStatus sync_status();

core::Result<core::JsonText> sync_now();
core::JsonText sync_get_status();
core::Status sync_set_enabled(bool enabled);
core::Status sync_set_interval(uint64_t seconds);

}  // namespace quillon::sync
