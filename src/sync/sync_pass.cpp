#include "sync/sync_pass.h"

#include <algorithm>
#include <chrono>
#include <set>

#include <fmt/format.h>

#include "app/logger.h"
#include "core/clock.h"
#include "core/env.h"
#include "core/rfc3339.h"
#include "net/http_client.h"
#include "sync/cloud_layout_migration.h"
#include "sync/cloud_vault_exists.h"
#include "sync/content_hash.h"
#include "sync/file_sync.h"
#include "sync/kinds_enabled.h"
#include "sync/list_merge.h"
#include "sync/metadata_upload.h"
#include "sync/sync_timing.h"
#include "sync/utc_stamp.h"

namespace quillon::sync {

namespace {

void log(app::LogLevel level, std::string_view target, const std::string& msg) {
  app::session_log_line(level, target, msg);
}

constexpr uint64_t kWalkLength = kSyncFileTypeCount;

void progress(const SyncManager& m, std::string operation, std::optional<std::string> kind, uint64_t current,
              uint64_t total, std::string message) {
  if (!m.emit) return;
  m.emit("sync-progress", sync_progress_json({std::move(operation), std::move(kind), current, total, std::move(message)}));
}

enum class MetadataOutcome { Text, None, Offline, SessionInvalid, ServerError };

struct MetadataDownload {
  MetadataOutcome outcome = MetadataOutcome::Offline;
  std::string text;  // the metadata; for a server error, what the pass reports
};

// The answers that mean the backend cannot be reached now (a gateway or the
// service down, or a time-out on the way): offline, changes queued. Any other
// refusal is the backend's own error, which the person gets to read.
bool unreachable_status(int status) { return status == 502 || status == 503 || status == 504; }

MetadataDownload download_metadata(const SyncManager& m) {
  auto r = sync_storage_download_response(m.api, kSyncMetadataFileName, m.api.timing.metadata_timeout);
  if (!r) {
    log(app::LogLevel::Warn, "sync/api", "Metadata request failed (offline?): " + r.error());
    return {};
  }
  const int status = r->status;
  if (status >= 200 && status <= 299) return {MetadataOutcome::Text, std::move(r->body)};
  if (status == 401 || status == 403) {
    log(app::LogLevel::Warn, "sync/api",
        "Session invalid (HTTP " + net::http_status_text(status) + "), returning SessionInvalid");
    return {MetadataOutcome::SessionInvalid, {}};
  }
  if (status == 404) return {MetadataOutcome::None, {}};
  log(app::LogLevel::Warn, "sync/api", "Metadata download failed (HTTP " + net::http_status_text(status) + "): " + r->body);
  if (unreachable_status(status)) return {};
  return {MetadataOutcome::ServerError, sync_server_error_text(status)};
}

// The walk: every kind in kind order, "Settings" first.
std::vector<SyncFileType> walk_order() {
  std::vector<SyncFileType> out{SyncFileType::Settings};
  for (auto kind : sync_file_types_all())
    if (kind != SyncFileType::Settings) out.push_back(kind);
  return out;
}

bool owner_checked(SyncFileType kind) {
  return kind != SyncFileType::Vault && kind != SyncFileType::VaultConfig && kind != SyncFileType::Papers &&
         kind != SyncFileType::ReferenceFolders;
}

// The kind's file handed to the ownership check (which only logs), unless it
// looks as it did when the last pass handed it over.
void ownership_check(SyncManager& m, SyncFileType kind, const std::string& file, const SyncServices& services) {
  const auto path = sync_local_path(kind);
  auto looked = core::env().stat(path);
  if (!looked || !looked->exists || !looked->is_regular) return;
  if (auto mark = m.ownership_marks.find(kind);
      mark != m.ownership_marks.end() && local_file_mark_matches(mark->second, *looked))
    return;
  if (auto text = core::env().read_file_if_exists(path); text && *text) {
    services.ownership_check(file, **text);
    m.ownership_marks[kind] = LocalFileMark{looked->size, looked->modified, {}};
  }
}

// How many times the pass writes tombstones.json or sync_metadata.json when
// another device keeps writing it in between.
constexpr int kSharedWriteAttempts = 5;

// Step 14: the merged tombstones go up when they differ from the cloud's,
// naming the copy they were merged with; when another device wrote it
// meanwhile, it is read and merged again.
bool tombstones_step(SyncManager& m, SyncResult& result) {
  auto fail = [&](const std::string& e) {
    log(app::LogLevel::Error, "sync", "Failed to upload tombstones: " + e);
    result.errors.push_back("Tombstones upload failed: " + e);
    return false;
  };
  for (int attempt = 1;; ++attempt) {
    const auto cloud = cloud_tombstones_download(m);
    if (m.tombstones_download_failed)
      return fail("cloud tombstones unknown this pass (download failed); next pass retries");
    auto merged = load_tombstones();
    tombstones_merge(merged, cloud);
    tombstones_prune_expired(merged);
    if (auto st = tombstones_save(merged); !st) return fail(st.error());
    const std::string text = tombstones_to_json_str(merged);
    if (canonical_equal(text, tombstones_to_json_str(cloud), false)) return true;
    auto w = sync_storage_upload_if(m.api, "tombstones.json", text, "application/json", m.cloud_tombstones_sha);
    if (!w) return fail(w.error());
    if (!w->stale) return true;
    if (attempt == kSharedWriteAttempts)
      return fail("tombstones.json changed in the cloud at each try; next pass retries");
    m.cloud_tombstones.reset();
  }
}

// Step 15: the metadata goes up naming the copy the pass read (`base`: its
// hash, none when the cloud had none). When another device wrote it in the
// meantime, it is read again and this pass's changes laid over it. This
// device's cache keeps the times it recorded: which write came last is not
// known here, so its next pass reads such a kind again.
core::Status metadata_write(SyncManager& m, const CloudSyncMetadata& start, const CloudSyncMetadata& mine,
                            std::optional<std::string> base) {
  auto w = sync_metadata_write_if(m.api, start, mine, std::move(base), kSharedWriteAttempts,
                                  [&m](CloudSyncMetadata& out) { out.last_device_sync[m.device_fingerprint] = utc_stamp_now(); });
  if (!w) return std::move(w).take_error();
  return {};
}

// Step 16: the local sync files. The pending queue keeps exactly what has
// not provably reached the cloud: the entries of the kinds that failed or
// were left to the next pass, and of the kinds uploaded this pass when the
// metadata (or the tombstones) that tell the other devices did not go up.
// The time of the last sync moves only after a pass without errors, to the
// time the pass began: everything this device held then has reached the
// cloud, which a save landing during the pass may not have.
// Changes recorded on this device while the pass ran (their kinds are in the
// changed set again) keep their entries too: they went to sync_state.json
// while the pass held the manager, and the manager's queue, written below,
// would otherwise drop them.
void save_local_sync_files(SyncManager& m, bool clean, const std::string& began,
                           const std::set<SyncFileType>& unsettled, const std::set<SyncFileType>& unannounced) {
  if (clean) m.state.last_sync_time = began;
  PendingQueue kept;
  for (const auto& c : m.pending)
    if (unsettled.contains(c.file_type) || unannounced.contains(c.file_type)) kept.push_back(c);
  for (auto kind : unannounced) {
    const bool queued = std::any_of(kept.begin(), kept.end(), [&](const PendingChange& c) { return c.file_type == kind; });
    if (!queued) pending_queue_push(kept, pending_change_new(kind));
  }
  m.pending = std::move(kept);
  auto st = sync_state_update([&m](SyncState& file) {
    for (auto kind : sync_changed_kinds_copy()) {
      PendingChange change = pending_change_new(kind);
      for (const auto& c : file.pending_changes)
        if (c.file_type == kind) change = c;
      pending_queue_push(m.pending, std::move(change));
    }
    m.state.pending_changes = m.pending;
    file = m.state;
  });
  if (!st) log(app::LogLevel::Warn, "sync", "Failed to save sync state: " + st.error());
  if (auto saved = sync_cache_save(m.cache); !saved)
    log(app::LogLevel::Warn, "sync", "Failed to save sync cache: " + saved.error());
}

std::string today_utc() {
  using namespace std::chrono;
  const year_month_day ymd{floor<days>(core::clock().utc_now())};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

uint64_t unsigned_or_zero(const nlohmann::json& j, const char* key) {
  if (!j.is_object()) return 0;
  auto it = j.find(key);
  return it != j.end() && it->is_number_unsigned() ? it->get<uint64_t>() : 0;
}

void daily_snapshot(SyncManager& m) {
  const std::string today = today_utc();
  if (m.state.last_backup_snapshot_date == today) return;
  auto answer = backup_snapshot_request(m.api);
  if (!answer) {
    log(app::LogLevel::Warn, "sync/backup", "Daily snapshot failed: " + answer.error());
    return;
  }
  const nlohmann::json& a = *answer;
  if (a.is_object() && a.value("skipped", false) == true) {
    log(app::LogLevel::Info, "sync/backup", "Daily snapshot " + today + " already exists (another device)");
  } else {
    log(app::LogLevel::Info, "sync/backup",
        fmt::format("Daily snapshot {} created ({} files)", today, unsigned_or_zero(a, "files")));
    if (a.is_object()) {
      if (auto p = a.find("pinnedPrevious"); p != a.end() && p->is_string())
        log(app::LogLevel::Warn, "sync/backup",
            "Shrink guard pinned previous snapshot " + p->get<std::string>() + " — a data file collapsed in size");
      if (auto prune = a.find("pruneLog"); prune != a.end() && prune->is_array())
        for (const auto& line : *prune)
          if (line.is_string()) log(app::LogLevel::Info, "sync/backup", "prune: " + line.get<std::string>());
    }
  }
  m.state.last_backup_snapshot_date = today;
  // Only the date moves: the rest of the file is the pass's to write.
  if (auto st = sync_state_update([&](SyncState& s) { s.last_backup_snapshot_date = today; }); !st)
    log(app::LogLevel::Warn, "sync/backup", "Failed to persist snapshot date: " + st.error());
}

}  // namespace

SyncResult sync_result_failed(std::string message) {
  SyncResult r;
  r.errors.push_back(std::move(message));
  return r;
}

std::string sync_server_error_text(int status) {
  return "The sync server failed (HTTP " + net::http_status_text(status) + "); changes stay queued and will be sent later";
}

std::string sync_refused_kinds_error(size_t kinds) {
  if (kinds == 1) return "1 kind could not be saved to the cloud; it will be tried again";
  return fmt::format("{} kinds could not be saved to the cloud; they will be tried again", kinds);
}

nlohmann::ordered_json sync_result_json(const SyncResult& r) {
  nlohmann::ordered_json j;
  j["success"] = r.success;
  j["uploaded"] = r.uploaded;
  j["downloaded"] = r.downloaded;
  j["conflictsResolved"] = r.conflictsResolved;
  j["errors"] = r.errors;
  return j;
}

nlohmann::ordered_json sync_progress_json(const SyncProgressEvent& e) {
  nlohmann::ordered_json j;
  j["operation"] = e.operation;
  j["fileType"] = e.fileType ? nlohmann::ordered_json(*e.fileType) : nlohmann::ordered_json(nullptr);
  j["current"] = e.current;
  j["total"] = e.total;
  j["message"] = e.message;
  return j;
}

core::Result<SyncResult> sync_pass(SyncManager& m) {
  // 1, 2. The guards.
  if (!m.state.sync_enabled) return sync_result_failed(kSyncDisabled);
  auto guard = sync_pass_guard_begin();
  if (!guard) return sync_result_failed(kSyncInProgress);
  const std::string began = utc_stamp_now();
  const SyncServices services = sync_services();
  // A proxy set or cleared since the last pass applies from this pass on (the
  // client is shared while the proxy stays the same); a proxy that does not
  // parse keeps the client the pass had.
  if (auto api = sync_http_client(m.api.user_id, m.api.session_token)) {
    api->timing = m.api.timing;
    m.api = std::move(api).value();
  } else {
    log(app::LogLevel::Warn, "sync/api", "Keeping the previous HTTP client: " + api.error());
  }

  // 3. The typing time saved so far joins the settings (the pass syncs them
  // next, so that save needs no pending entry of its own).
  const double seconds = services.time_saved_take_pending ? services.time_saved_take_pending() : 0;
  if (seconds > 0 && services.time_saved_add) {
    services.time_saved_add(seconds);
    sync_changes_taken();
  }

  // 4, 5. The cloud metadata.
  progress(m, "starting", std::nullopt, 0, 0, "Starting sync...");
  MetadataDownload md = download_metadata(m);
  sync_online().store(md.outcome == MetadataOutcome::Text || md.outcome == MetadataOutcome::None ||
                      md.outcome == MetadataOutcome::ServerError);

  // 6. A session the backend refused signs this device out.
  if (md.outcome == MetadataOutcome::SessionInvalid) {
    log(app::LogLevel::Warn, "sync", "Session invalid during sync, triggering logout");
    if (services.sign_out_local_cleanup)
      if (auto st = services.sign_out_local_cleanup(); !st) log(app::LogLevel::Error, "sync", "Failed to logout: " + st.error());
    if (m.emit) m.emit("auth-invalidated", nullptr);
    progress(m, "error", std::nullopt, 0, 0, kSessionExpired);
    return sync_result_failed(kSessionExpired);
  }
  // 7. Offline, or the backend failing: nothing moves, the queue keeps its
  // changes.
  if (md.outcome == MetadataOutcome::Offline) {
    progress(m, "error", std::nullopt, 0, 0, kOfflineQueued);
    return sync_result_failed(kOfflineQueued);
  }
  if (md.outcome == MetadataOutcome::ServerError) {
    progress(m, "error", std::nullopt, 0, 0, md.text);
    return sync_result_failed(md.text);
  }

  // 8. The metadata.
  SyncResult result;
  result.success = true;
  CloudSyncMetadata metadata = sync_metadata_default();
  std::optional<std::string> metadata_base;  // the hash of the copy read; none: the cloud had none
  if (md.outcome == MetadataOutcome::Text) {
    metadata_base = sha256_hex(md.text);
    auto read = sync_metadata_from_json_str(md.text);
    if (!read) {
      const std::string text = "Failed to parse JSON: " + read.error();
      progress(m, "error", std::nullopt, 0, 0, "Failed to get cloud metadata: " + text);
      return core::err(text);
    }
    metadata = std::move(*read);
  }

  // 9. The earlier per-profile layout.
  if (metadata.profiles && !metadata.profiles->empty()) {
    log(app::LogLevel::Info, "sync", "Detected old v1 cloud format with profiles, migrating...");
    if (auto migrated = cloud_layout_migrate(m, metadata, metadata_base)) {
      metadata = std::move(migrated->metadata);
      metadata_base = std::move(migrated->sha256);
    } else {
      const std::string text = "Cloud migration failed: " + migrated.error();
      log(app::LogLevel::Error, "sync", text);
      result.errors.push_back(text);
    }
  }

  // 10, 11. The snapshot to compare with at the end; the cloud vault.
  const nlohmann::json snapshot = sync_metadata_json_value(metadata);
  const CloudSyncMetadata metadata_at_start = metadata;
  const bool cloud_vault = sync_metadata_has_cloud_vault(metadata);
  m.state.cloud_vault_exists = cloud_vault;
  cloud_vault_exists_cache_store(cloud_vault);

  // 12, 13. The walk.
  m.cloud_tombstones.reset();
  m.tombstones_download_failed = false;
  m.tombstones_upload_due = false;
  m.cloud_tombstones_sha.reset();
  m.pending_at_start.clear();
  for (const auto& c : m.pending) m.pending_at_start.insert(c.file_type);
  uint64_t position = 0;
  std::set<SyncFileType> unsettled, uploaded;
  size_t refused = 0;
  for (auto kind : walk_order()) {
    const std::string name(sync_file_type_name(kind));
    const std::string file(sync_file_type_file_name(kind));
    if (!sync_file_type_enabled(kind)) {
      ++position;
      continue;
    }
    if (!sync_file_route_available(kind)) {
      log(app::LogLevel::Debug, "sync", "skipping " + name + ": not synced on this build");
      ++position;
      continue;
    }
    if (owner_checked(kind) && services.ownership_check) ownership_check(m, kind, file, services);
    progress(m, "comparing", name, position, kWalkLength, "Syncing " + name);
    auto outcome = sync_file(m, kind, metadata);
    if (outcome) {
      if (outcome->deferred) unsettled.insert(kind);
      if (outcome->refused) ++refused;
      if (outcome->uploaded) {
        uploaded.insert(kind);
        progress(m, "uploading", name, position, kWalkLength, "Uploading " + name);
        ++result.uploaded;
      }
      if (outcome->downloaded) {
        progress(m, "downloading", name, position, kWalkLength, "Downloading " + name);
        ++result.downloaded;
      }
    } else {
      unsettled.insert(kind);
      result.errors.push_back(name + ": " + outcome.error());
    }
    ++position;
  }
  // A kind whose every write the cloud refused stays pending: the pass did
  // not do its work, and says so.
  if (refused > 0) result.errors.push_back(sync_refused_kinds_error(refused));

  // 14. Tombstones.
  bool tombstones_written = true;
  if (m.tombstones_upload_due) tombstones_written = tombstones_step(m, result);

  // 15. The metadata, when the pass changed it.
  bool metadata_written = true;
  if (sync_metadata_json_value(metadata) != snapshot) {
    if (auto st = metadata_write(m, metadata_at_start, metadata, metadata_base); !st) {
      log(app::LogLevel::Error, "sync", "Failed to upload cloud metadata: " + st.error());
      result.errors.push_back("Metadata upload failed: " + st.error());
      metadata_written = false;
    }
  }

  // 16. The local sync files.
  // The kinds this pass wrote or whose cloud time it moved reach the other
  // devices only with the metadata and the tombstones.
  std::set<SyncFileType> unannounced;
  if (!metadata_written || !tombstones_written) {
    unannounced = uploaded;
    for (auto kind : sync_file_types_all())
      if (sync_metadata_updated_at(metadata_at_start, kind) != sync_metadata_updated_at(metadata, kind))
        unannounced.insert(kind);
  }
  save_local_sync_files(m, result.errors.empty() && unsettled.empty(), began, unsettled, unannounced);

  // 17. The end.
  result.success = result.errors.empty();
  std::string message = fmt::format("Sync complete: {} uploaded, {} downloaded", result.uploaded, result.downloaded);
  if (!result.success) message += fmt::format(", {} errors", result.errors.size());
  progress(m, result.success ? "completed" : "error", std::nullopt, kWalkLength, kWalkLength, message);

  // 18. After a clean pass only.
  if (result.success) {
    daily_snapshot(m);
    if (services.plaintext_purge_check) services.plaintext_purge_check(m.api);
    for (const auto& task : services.after_clean_pass)
      if (task.run) task.run();
  }
  return result;
}

}  // namespace quillon::sync
