#include "sync/sync_record_change.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "app/data_folder.h"
#include "app/unreadable_file.h"
#include "core/json_writer.h"
#include "core/clock.h"
#include "sync/utc_stamp.h"

namespace quillon::sync {

namespace fs = std::filesystem;

namespace {

std::mutex g_kinds_mu;
std::set<SyncFileType> g_changed_kinds;
std::atomic<int64_t> g_last_local_write_ms{0};
std::atomic<int64_t> g_first_pending_ms{0};
// Serialises the read-change-write of sync_state.json within the process.
std::mutex g_state_file_mu;

// sync_state.json's members, in their written order, with their defaults.
nlohmann::ordered_json default_state() {
  nlohmann::ordered_json s = nlohmann::ordered_json::object();
  s["lastSyncTime"] = nullptr;
  s["pendingChanges"] = nlohmann::ordered_json::array();
  s["syncEnabled"] = true;
  s["syncIntervalSecs"] = 900;
  s["lastBackupSnapshotDate"] = nullptr;
  s["cloudVaultExists"] = nullptr;
  s["syncIntervalV2"] = true;
  return s;
}

// The file as an object; none when it is missing; an error when it exists
// but does not hold an object.
core::Result<std::optional<nlohmann::ordered_json>> read_state_object() {
  auto text = core::env().read_file_if_exists(sync_state_path());
  if (!text) return core::err("cannot read sync_state.json: " + text.error());
  if (!*text) return std::optional<nlohmann::ordered_json>{};
  auto j = nlohmann::ordered_json::parse(**text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return core::err("sync_state.json is not a JSON object");
  return std::optional<nlohmann::ordered_json>(std::move(j));
}

std::optional<PendingQueue> queue_from_json(const nlohmann::ordered_json& arr) {
  if (!arr.is_array()) return std::nullopt;
  PendingQueue q;
  for (const auto& e : arr) {
    if (!e.is_object()) return std::nullopt;
    auto ft = e.find("file_type");
    auto ts = e.find("timestamp");
    if (ft == e.end() || ts == e.end() || !ft->is_string() || !ts->is_string()) return std::nullopt;
    auto kind = sync_file_type_from_name(ft->get<std::string>());
    if (!kind) return std::nullopt;
    q.push_back({*kind, ts->get<std::string>()});
    if (q.size() > kPendingQueueBound) q.pop_front();
  }
  return q;
}

void write_ordered(core::JsonWriter& w, const nlohmann::ordered_json& j) {
  if (j.is_object()) {
    w.begin_object();
    for (auto it = j.begin(); it != j.end(); ++it) {
      w.key(it.key());
      write_ordered(w, it.value());
    }
    w.end_object();
  } else if (j.is_array()) {
    w.begin_array();
    for (const auto& e : j) write_ordered(w, e);
    w.end_array();
  } else {
    w.value(nlohmann::json(j));
  }
}

}  // namespace

fs::path sync_state_path() { return app::app_data_dir() / "sync_state.json"; }

PendingChange pending_change_new(SyncFileType kind) { return {kind, utc_stamp_now()}; }

void pending_queue_push(PendingQueue& queue, PendingChange change) {
  std::erase_if(queue, [&](const PendingChange& c) { return c.file_type == change.file_type; });
  queue.push_back(std::move(change));
  while (queue.size() > kPendingQueueBound) queue.pop_front();
}

PendingQueue pending_queue_from_state() {
  std::lock_guard g(g_state_file_mu);
  auto obj = read_state_object();
  if (!obj || !obj->has_value()) return {};
  auto it = (*obj)->find("pendingChanges");
  if (it == (*obj)->end()) return {};
  return queue_from_json(*it).value_or(PendingQueue{});
}

namespace {

core::Status store_pending_locked(const PendingQueue& queue) {
  auto obj = read_state_object();
  nlohmann::ordered_json state;
  if (!obj) {
    // Keep the unreadable file for the user; the sync state starts afresh.
    app::set_aside_unreadable_file(sync_state_path(), "sync", obj.error());
    state = default_state();
  } else if (obj->has_value()) {
    state = std::move(**obj);
  } else {
    state = default_state();
  }
  nlohmann::ordered_json arr = nlohmann::ordered_json::array();
  for (const auto& c : queue) {
    nlohmann::ordered_json e = nlohmann::ordered_json::object();
    e["file_type"] = std::string(sync_file_type_name(c.file_type));
    e["timestamp"] = c.timestamp;
    arr.push_back(std::move(e));
  }
  state["pendingChanges"] = std::move(arr);
  std::string text;
  core::JsonWriter w(text, true);
  write_ordered(w, state);
  (void)app::ensure_app_data_dir();
  return core::env().write_file_atomic(sync_state_path(), text);
}

}  // namespace

core::Status sync_state_store_pending(const PendingQueue& queue) {
  std::lock_guard g(g_state_file_mu);
  return store_pending_locked(queue);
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

  // No sync manager exists yet: the queue lives in sync_state.json alone.
  std::lock_guard g(g_state_file_mu);
  PendingQueue queue;
  if (auto obj = read_state_object(); obj && obj->has_value()) {
    auto it = (*obj)->find("pendingChanges");
    if (it != (*obj)->end()) queue = queue_from_json(*it).value_or(PendingQueue{});
  }
  pending_queue_push(queue, pending_change_new(kind));
  (void)store_pending_locked(queue);  // a failed write is dropped; the markers hold the change
}

std::set<SyncFileType> sync_changed_kinds_copy() {
  std::lock_guard g(g_kinds_mu);
  return g_changed_kinds;
}

int64_t sync_last_local_write_ms() { return g_last_local_write_ms.load(); }
int64_t sync_first_pending_ms() { return g_first_pending_ms.load(); }

void sync_changes_taken() {
  std::lock_guard g(g_kinds_mu);
  g_changed_kinds.clear();
  g_first_pending_ms.store(0);
}

}  // namespace quillon::sync
