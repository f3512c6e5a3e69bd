// One sync pass: every synced kind of the signed-in user brought into
// agreement with the account's cloud storage. The caller holds the manager
// for writing for the whole pass. In order: the guards (sync switched on, no
// other pass), the typing time saved counted, the cloud metadata read (its
// status decides offline, a refused session, or a new account), the walk of
// the 23 kinds ("Settings" first) through per-file sync, the tombstones and
// the metadata written back when they changed (each write naming the cloud
// copy it replaces; one another device wrote meanwhile is read again and this
// pass's changes laid over it), the local sync files saved,
// and - after a pass without errors - the day's server snapshot, the plain
// password copies check and the tasks that wait for a clean sync.
//
// "sync-progress" tells the pages where the pass is (when the manager has an
// emitter). The pending queue keeps what has not provably reached the cloud:
// the changes recorded while the pass ran, the kinds that failed or were
// left to the next pass, and the kinds written when the metadata or the
// tombstones did not go up. The last-sync time moves only after a pass that
// left nothing pending.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "sync/sync_manager.h"

namespace quillon::sync {

inline constexpr const char* kSyncDisabled = "Sync is disabled";
inline constexpr const char* kSyncInProgress = "Sync already in progress";
inline constexpr const char* kSessionExpired = "Session expired - please login again";
inline constexpr const char* kOfflineQueued = "Offline - changes queued";

struct SyncResult {
  bool success = false;
  uint64_t uploaded = 0;
  uint64_t downloaded = 0;
  uint64_t conflictsResolved = 0;  // never counted
  std::vector<std::string> errors;
  bool operator==(const SyncResult&) const = default;
};

SyncResult sync_result_failed(std::string message);
// The error of a pass the backend answered with an error of its own (not an
// outage), `status` its HTTP status.
std::string sync_server_error_text(int status);
// The error of a pass that left `kinds` (at least one) to the next pass
// because the cloud refused each of their writes.
std::string sync_refused_kinds_error(size_t kinds);
// {"success", "uploaded", "downloaded", "conflictsResolved", "errors"}.
nlohmann::ordered_json sync_result_json(const SyncResult& r);

struct SyncProgressEvent {
  std::string operation;  // starting, uploading, downloading, comparing, completed, error
  std::optional<std::string> fileType;
  uint64_t current = 0;
  uint64_t total = 0;
  std::string message;
};
nlohmann::ordered_json sync_progress_json(const SyncProgressEvent& e);

// The result, or an error text only when the cloud metadata does not read.
core::Result<SyncResult> sync_pass(SyncManager& m);

}  // namespace quillon::sync
