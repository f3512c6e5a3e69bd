// Change tracking for sync: every store calls sync_record_change right after
// it has written its file. The call marks the kind as changed, stamps the
// time of the last local write, and queues a pending change {file_type,
// timestamp} (one per kind: an older entry of the same kind is replaced) that
// is persisted in the "pendingChanges" of sync_state.json for the next sync
// pass. While the sync manager exists and is free, the change goes onto its
// queue (which then rewrites the file's list); while a pass or command holds
// it, or before sync starts, onto the file's own list.
//
// Never fails toward the caller and never waits for a sync pass. Any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <set>
#include <string>

#include "core/result.h"
#include "sync/sync_file_type.h"

namespace quillon::sync {

struct PendingChange {
  SyncFileType file_type;
  std::string timestamp;  // utc_stamp.h form
  bool operator==(const PendingChange&) const = default;
};

inline constexpr size_t kPendingQueueBound = 1000;
using PendingQueue = std::deque<PendingChange>;

void sync_record_change(SyncFileType kind);

PendingChange pending_change_new(SyncFileType kind);
// Removes every entry of the change's kind, appends the change, and drops the
// oldest entries beyond the bound.
void pending_queue_push(PendingQueue& queue, PendingChange change);

std::filesystem::path sync_state_path();
// The "pendingChanges" of sync_state.json in file order (bound 1000); empty
// when the file is missing or unreadable.
PendingQueue pending_queue_from_state();
// Rewrites only the "pendingChanges" of sync_state.json; the file's other
// members stay as they are (a missing file starts from the defaults).
core::Status sync_state_store_pending(const PendingQueue& queue);

// The change markers the sync loop reads.
std::set<SyncFileType> sync_changed_kinds_copy();
// Takes the changed kinds out, leaving the set empty (the loop).
std::set<SyncFileType> sync_changed_kinds_take();
bool sync_changed_kinds_empty();
// Compare-and-swap of the first-pending time (the loop), so a change recorded
// meanwhile keeps its time.
bool sync_first_pending_ms_cas(int64_t expected, int64_t desired);
int64_t sync_last_local_write_ms();
int64_t sync_first_pending_ms();
// Called by the pass guard when a pass begins: empties the changed kinds and
// clears the first-pending time.
void sync_changes_taken();
// Tests and the user switch: every marker back to its start.
void sync_change_markers_reset();

}  // namespace quillon::sync
