#include "sync/sync_record_change.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "core/env.h"
#include "app/data_folder.h"
#include "core/clock.h"
#include "sync/sync_manager.h"
#include "sync/sync_state.h"
#include "sync/utc_stamp.h"

namespace quillon::sync {

namespace fs = std::filesystem;

namespace {

std::mutex g_kinds_mu;
std::set<SyncFileType> g_changed_kinds;
std::atomic<int64_t> g_last_local_write_ms{0};
std::atomic<int64_t> g_first_pending_ms{0};
}  // namespace

fs::path sync_state_path() { return app::app_data_dir() / "sync_state.json"; }

PendingChange pending_change_new(SyncFileType kind) { return {kind, utc_stamp_now()}; }

void pending_queue_push(PendingQueue& queue, PendingChange change) {
  std::erase_if(queue, [&](const PendingChange& c) { return c.file_type == change.file_type; });
  queue.push_back(std::move(change));
  while (queue.size() > kPendingQueueBound) queue.pop_front();
}

PendingQueue pending_queue_from_state() { return sync_state_load().pending_changes; }

core::Status sync_state_store_pending(const PendingQueue& queue) {
  return sync_state_update([&](SyncState& s) { s.pending_changes = queue; });
}

void sync_record_change(SyncFileType kind) {
  using namespace std::chrono;
  int64_t now_ms = duration_cast<milliseconds>(core::clock().utc_now().time_since_epoch()).count();
  if (now_ms < 0) now_ms = 0;
  {
    std::lock_guard g(g_kinds_mu);
    g_changed_kinds.insert(kind);
  }
  g_last_local_write_ms.store(now_ms);
  int64_t zero = 0;
  g_first_pending_ms.compare_exchange_strong(zero, now_ms);

  // The manager's queue when it is free this moment; otherwise (no manager,
  // or a pass or command holds it) the queue in sync_state.json. A failed
  // write is dropped; the markers (and the manager's queue) keep the change.
  // The file may hold entries the manager's queue lacks (recorded while a
  // command held the manager): they are taken in before the queue is written
  // over the file, so none is dropped from it.
  const bool pushed = sync_manager_try_with([kind](SyncManager& m) {
    (void)sync_state_update([&](SyncState& s) {
      for (auto& c : s.pending_changes) {
        const bool known = std::any_of(m.pending.begin(), m.pending.end(),
                                       [&](const PendingChange& p) { return p.file_type == c.file_type; });
        if (!known) pending_queue_push(m.pending, std::move(c));
      }
      pending_queue_push(m.pending, pending_change_new(kind));
      s.pending_changes = m.pending;
    });
  });
  if (!pushed)
    (void)sync_state_update([&](SyncState& s) { pending_queue_push(s.pending_changes, pending_change_new(kind)); });
}

std::set<SyncFileType> sync_changed_kinds_copy() {
  std::lock_guard g(g_kinds_mu);
  return g_changed_kinds;
}

std::set<SyncFileType> sync_changed_kinds_take() {
  std::lock_guard g(g_kinds_mu);
  std::set<SyncFileType> out;
  out.swap(g_changed_kinds);
  return out;
}

bool sync_changed_kinds_empty() {
  std::lock_guard g(g_kinds_mu);
  return g_changed_kinds.empty();
}

bool sync_first_pending_ms_cas(int64_t expected, int64_t desired) {
  return g_first_pending_ms.compare_exchange_strong(expected, desired);
}

void sync_change_markers_reset() {
  std::lock_guard g(g_kinds_mu);
  g_changed_kinds.clear();
  g_first_pending_ms.store(0);
  g_last_local_write_ms.store(0);
}

int64_t sync_last_local_write_ms() { return g_last_local_write_ms.load(); }
int64_t sync_first_pending_ms() { return g_first_pending_ms.load(); }

void sync_changes_taken() {
  std::lock_guard g(g_kinds_mu);
  g_changed_kinds.clear();
  g_first_pending_ms.store(0);
}

}  // namespace quillon::sync
