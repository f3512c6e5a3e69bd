// The sync manager: one per signed-in user, created when sync starts and
// dropped when it stops, held in the one process-wide cell that orders sync.
//
// The cell's lock is taken
//   - for writing for the whole operation: starting and stopping sync, a
//     whole pass, and the commands that change the sync state;
//   - for writing without waiting, only to push a pending change
//     (sync_record_change, which falls back to sync_state.json);
//   - for reading: the status, the backup commands, the loop's look at the
//     cache.
// A pass never overlaps another or a backup restore: both take the pass
// guard, an atomic swap on sync_pass_running.
//
// The markers below are process-wide and never persisted. Times are unix
// milliseconds of core::clock() (0 before 1970).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/result.h"
#include "sync/local_copy.h"
#include "sync/sync_api.h"
#include "sync/sync_cache.h"
#include "sync/sync_record_change.h"
#include "sync/sync_services.h"
#include "sync/sync_state.h"
#include "sync/tombstones.h"

namespace quillon::sync {

struct LocalFileMark {
  uint64_t size = 0;
  core::WallTime modified{};
  std::string hash;  // empty where only the look counts
};

// Whether `info` shows the file `mark` was taken of, unchanged.
inline bool local_file_mark_matches(const LocalFileMark& mark, const core::FileInfo& info) {
  return info.exists && info.is_regular && info.size == mark.size && info.modified == mark.modified;
}

struct SyncManager {
  SyncEmitter emit;  // empty: the pass emits no events
  SyncApi api;
  std::string user_id;
  std::string device_fingerprint;
  SyncState state;       // the in-memory sync_state.json
  PendingQueue pending;  // bound kPendingQueueBound
  // Per pass (reset when a pass begins).
  std::optional<std::vector<Tombstone>> cloud_tombstones;
  // The hash of the tombstones.json read (none: the cloud had none), which
  // the pass's tombstones write names.
  std::optional<std::string> cloud_tombstones_sha;
  // The kinds with a pending change when the pass began.
  std::set<SyncFileType> pending_at_start;
  bool tombstones_download_failed = false;
  bool tombstones_upload_due = false;
  // For the manager's life.
  SyncCache cache;
  // Each kind's local file as a pass last read it whole (its size and
  // modification time) with the content hash of what it read: a file that
  // still looks so is not read again to learn it did not change.
  std::map<SyncFileType, LocalFileMark> local_marks;
  // The same look for the ownership check of each kind's file.
  std::map<SyncFileType, LocalFileMark> ownership_marks;
  std::set<SyncFileType> probed_kinds;
  std::set<SyncFileType> plain_copy_probed_kinds;
  MissingFileCounts missing_file_counts;
};

// The outcome of one kind's sync: the cloud copy replaced, the local copy
// replaced (by cloud or merged data). `deferred` is set when the kind waits
// for the next pass with nothing replaced: a save on this device moved the
// file during the pass, or (`refused` too) the cloud refused each write
// because another device kept writing the file in between.
struct SyncFileOutcome {
  bool uploaded = false;
  bool downloaded = false;
  bool deferred = false;
  bool refused = false;
};

// The cell: lock it through the guards below.
struct SyncManagerCell;
SyncManagerCell& sync_manager_cell();

// Holds the cell for writing (or reading) while it lives.
class SyncManagerWrite {
 public:
  SyncManagerWrite();
  ~SyncManagerWrite();
  SyncManagerWrite(const SyncManagerWrite&) = delete;
  SyncManagerWrite& operator=(const SyncManagerWrite&) = delete;
  std::optional<SyncManager>& slot();

 private:
  SyncManagerCell& cell_;
};
class SyncManagerRead {
 public:
  SyncManagerRead();
  ~SyncManagerRead();
  SyncManagerRead(const SyncManagerRead&) = delete;
  SyncManagerRead& operator=(const SyncManagerRead&) = delete;
  const std::optional<SyncManager>& slot() const;

 private:
  SyncManagerCell& cell_;
};

// Runs `fn` on the manager when the cell is free and holds one at this
// moment; false otherwise (held by anyone, or empty). Never waits.
bool sync_manager_try_with(const std::function<void(SyncManager&)>& fn);

// Builds the manager: the SyncApi ("Invalid proxy URL: …", "Failed to create
// HTTP client: …" fail it), sync_state.json with the interval carried over
// (saved; a failed save is ignored), the pending queue from the state and the
// sync cache. Marks sync online.
core::Result<SyncManager> sync_manager_new(const std::string& user_id, const std::string& session_token,
                                           const std::string& device_fingerprint, SyncEmitter emit);

bool sync_is_initialized();

// A manager that is starting (sync_init on its way: start-up's task for the
// restored session, a sign-in finishing) is waited for, at most `limit`;
// true when the cell holds one. sync_init tells the waiters once it has
// installed its manager.
void sync_manager_installed();
bool sync_manager_wait(std::chrono::milliseconds limit);

// The pass guard: armed while a pass (or a backup restore) runs.
class PassGuard {
 public:
  PassGuard(PassGuard&& other) noexcept : armed_(other.armed_) { other.armed_ = false; }
  PassGuard& operator=(PassGuard&&) = delete;
  ~PassGuard();

 private:
  friend std::optional<PassGuard> sync_pass_guard_begin();
  PassGuard() : armed_(true) {}
  bool armed_;
};
// None when a pass already runs (nothing changes then). Taking it empties
// the changed kinds and clears the first-pending time; releasing it stamps
// sync_last_pass_ms and clears sync_pass_running.
std::optional<PassGuard> sync_pass_guard_begin();

std::atomic<bool>& sync_pass_running();
std::atomic<int64_t>& sync_last_pass_ms();
std::atomic<bool>& sync_online();

int64_t sync_now_ms();

}  // namespace quillon::sync
