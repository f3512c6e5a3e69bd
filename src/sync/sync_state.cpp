#include "sync/sync_state.h"

#include <mutex>

#include "app/data_folder.h"
#include "app/logger.h"
#include "app/unreadable_file.h"
#include "core/env.h"
#include "core/json_record.h"
#include "core/json_writer.h"

namespace quillon::sync {

using core::JsonForm;
using core::JsonStatus;
using core::JsonValue;
using core::json_field;
using enum core::JsonPresence;
namespace jk = core::json_kinds;

namespace {

constexpr JsonForm kForm = JsonForm::Text;

// A kind written as its name; a name that is not one of the 23 fails.
struct FileTypeKind {
  using type = SyncFileType;
  static JsonStatus read(SyncFileType& out, const JsonValue& v, JsonForm) {
    auto text = core::json_string(v);
    if (!text) return std::move(text).take_error();
    auto kind = sync_file_type_from_name(*text);
    if (!kind) return core::json_invalid_value(v, "a synced data kind");
    out = *kind;
    return {};
  }
  static void write(core::JsonSink& out, SyncFileType t) { out.string(sync_file_type_name(t)); }
};

constexpr core::JsonField<PendingChange> kPendingFields[] = {
    json_field<&PendingChange::file_type, FileTypeKind>("file_type", Required),
    json_field<&PendingChange::timestamp>("timestamp", Required),
};
constexpr core::JsonRecordShape<PendingChange> kPendingChange{"struct PendingChange", kPendingFields};

// The queue as a list, oldest first, cut to its bound at the head.
struct QueueKind {
  using type = PendingQueue;
  static JsonStatus read(PendingQueue& out, const JsonValue& v, JsonForm form) {
    std::vector<PendingChange> list;
    if (auto s = jk::List<jk::Record<kPendingChange>>::read(list, v, form); !s) return s;
    PendingQueue q;
    for (auto& c : list) {
      q.push_back(std::move(c));
      if (q.size() > kPendingQueueBound) q.pop_front();
    }
    out = std::move(q);
    return {};
  }
  static void write(core::JsonSink& out, const PendingQueue& q) {
    out.begin_array();
    for (const auto& c : q) core::json_write_record(out, kPendingChange, c);
    out.end_array();
  }
};

// What a readable file's reader starts from: the absent optional members
// keep these values ("syncIntervalV2" absent means the carry-over is due).
SyncState read_start() {
  SyncState s;
  s.sync_interval_v2 = false;
  return s;
}

constexpr core::JsonField<SyncState> kStateFields[] = {
    json_field<&SyncState::last_sync_time>("lastSyncTime"),
    json_field<&SyncState::pending_changes, QueueKind>("pendingChanges", Required),
    json_field<&SyncState::sync_enabled>("syncEnabled", Required),
    json_field<&SyncState::sync_interval_secs>("syncIntervalSecs", Required),
    json_field<&SyncState::last_backup_snapshot_date>("lastBackupSnapshotDate"),
    json_field<&SyncState::cloud_vault_exists>("cloudVaultExists"),
    json_field<&SyncState::sync_interval_v2>("syncIntervalV2"),
};
constexpr core::JsonRecordShape<SyncState> kSyncState{"struct SyncState", kStateFields};

// Serialises every read-change-write of sync_state.json in this process.
std::mutex& state_file_mu() {
  static std::mutex mu;
  return mu;
}

SyncState load_locked() {
  const auto path = sync_state_path();
  auto text = core::env().read_file_if_exists(path);
  if (!text) {
    // There but not readable (a folder in its place, no permission): set
    // aside like a damaged file, so the next save can land.
    app::set_aside_unreadable_file(path, "sync", text.error());
    return SyncState{};
  }
  if (!*text) return SyncState{};
  auto state = sync_state_from_json_str(**text);
  if (!state) {
    app::set_aside_unreadable_file(path, "sync", state.error());
    return SyncState{};
  }
  return std::move(state).value();
}

core::Status save_locked(const SyncState& state) {
  if (auto dir = app::ensure_app_data_dir(); !dir) return core::err("Failed to create directory: " + dir.error());
  if (auto st = core::env().write_file_atomic(sync_state_path(), sync_state_to_json_str(state)); !st) {
    // A pending change that cannot be recorded would never be uploaded: the
    // log has it, whatever the caller does with the error.
    app::session_log_line(app::LogLevel::Error, "sync", "Failed to write sync_state.json: " + st.error());
    return core::err("Write error: " + st.error());
  }
  return {};
}

}  // namespace

core::Result<SyncState> sync_state_from_json_str(std::string_view text) {
  auto doc = core::parse_json(text, kForm);
  if (!doc) return core::err(core::json_error_text(doc.error(), text));
  SyncState state = read_start();
  if (auto s = core::json_read_record(*doc, kForm, kSyncState, state); !s)
    return core::err(core::json_error_text(s.error(), text));
  return state;
}

std::string sync_state_to_json_str(const SyncState& state) {
  std::string text;
  core::JsonWriter w(text, true);
  core::json_write_record(w, kSyncState, state);
  return text;
}

SyncState sync_state_load() {
  std::lock_guard g(state_file_mu());
  return load_locked();
}

core::Status sync_state_save(const SyncState& state) {
  std::lock_guard g(state_file_mu());
  return save_locked(state);
}

core::Status sync_state_update(const std::function<void(SyncState&)>& change) {
  std::lock_guard g(state_file_mu());
  SyncState state = load_locked();
  change(state);
  return save_locked(state);
}

bool sync_state_carry_over_interval(SyncState& state) {
  if (state.sync_interval_v2) return false;
  if (state.sync_interval_secs == kLegacySyncIntervalSecs) state.sync_interval_secs = kDefaultSyncIntervalSecs;
  state.sync_interval_v2 = true;
  return true;
}

}  // namespace quillon::sync
