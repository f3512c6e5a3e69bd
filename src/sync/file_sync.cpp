#include "sync/file_sync.h"

#include <fmt/format.h>

#include "app/logger.h"
#include "core/clock.h"
#include "core/rfc3339.h"
#include "sync/apply_downloads.h"
#include "sync/conditional_write.h"
#include "sync/containers.h"
#include "sync/content_hash.h"
#include "sync/kind_merge.h"
#include "sync/settings_sync.h"
#include "sync/updated_at.h"
#include "sync/utc_stamp.h"
#include "zcrypt/key_slot.h"

namespace quillon::sync {

namespace {

void log(app::LogLevel level, const std::string& msg, std::string_view target = "sync") {
  app::session_log_line(level, target, msg);
}

bool is_container_kind(SyncFileType kind) {
  return kind == SyncFileType::Notes || kind == SyncFileType::UnprotectedPasswords;
}

// The local tombstones merged with the cloud's, the expired ones dropped,
// saved.
core::Status tombstones_settle(std::vector<Tombstone> local, const std::vector<Tombstone>& cloud) {
  tombstones_merge(local, cloud);
  tombstones_prune_expired(local);
  return tombstones_save(local);
}

// The two id sets without the protected system chords (chords only), each
// one logged.
void strip_system_chords(IdSet& local, IdSet& cloud) {
  for (auto id : kProtectedSystemChords) {
    const bool in_local = local.erase(std::string(id)) > 0;
    const bool in_cloud = cloud.erase(std::string(id)) > 0;
    if (in_local || in_cloud)
      log(app::LogLevel::Warn, fmt::format("stripping system chord tombstone {} before chords sync (local={} cloud={})",
                                           id, in_local, in_cloud));
  }
}

struct CloudCopy {
  std::optional<std::string> bytes;     // the content (a container opened)
  std::optional<std::string> base_sha;  // the file a write replaces; none: no file
  bool straggler = false;               // a plain copy beside the container was taken in
};

// Steps C3 to C5: the container, and the plain copy beside it when it is due.
core::Result<CloudCopy> container_cloud_copy(SyncManager& m, SyncFileType kind, bool listed_container) {
  const std::string name(sync_file_type_name(kind));
  const std::string file(sync_file_type_file_name(kind));
  CloudCopy out;
  const bool straggler_check = listed_container ? m.plain_copy_probed_kinds.insert(kind).second : true;

  std::optional<std::string> container;
  auto got = sync_storage_download(m.api, *zc_container_file_name(kind));
  if (got) {
    out.base_sha = sha256_hex(*got.bytes);
    auto opened = zc_container_open(kind, *got.bytes);
    if (!opened) return std::move(opened).take_error();
    container = std::move(*opened);
  } else if (!is_not_found_error(got)) {
    return core::err(got.error);
  }
  if (!straggler_check) {
    out.bytes = std::move(container);
    return out;
  }
  auto plain = sync_storage_download(m.api, file);
  if (!plain && !is_not_found_error(plain)) return core::err(plain.error);
  if (plain && !container) {
    log(app::LogLevel::Info, name + ": switching — taking the cloud " + file + " as the starting point", "zcrypt/zc");
    out.bytes = std::move(*plain.bytes);
    out.straggler = true;
  } else if (plain && container) {
    auto merged = sync_merge_all(kind, *container, *plain.bytes, {}, {});
    if (!merged) return std::move(merged).take_error();
    log(app::LogLevel::Info,
        fmt::format("{}: merged a straggler {} into the container ({} from container, {} from json, {} conflicts)",
                    name, file, merged->counts.only_local, merged->counts.only_cloud, merged->counts.both),
        "zcrypt/zc");
    out.bytes = std::move(merged->text);
    out.straggler = true;
  } else {
    out.bytes = std::move(container);
  }
  return out;
}

// The cloud time recorded for a write of the kind: the time of the write,
// later than the time it replaces. Other devices notice a change of the cloud
// copy only by this time moving, so it is never a time that another copy
// had (the newest item time of two different copies can be the same).
void record_upload_time(CloudSyncMetadata& metadata, SyncFileType kind) {
  sync_metadata_set_updated_at(metadata, kind, utc_stamp_after({sync_metadata_updated_at(metadata, kind)}));
}

constexpr std::chrono::seconds kMarkSettled{2};

SyncFileOutcome deferred(SyncFileType kind) {
  log(app::LogLevel::Info, std::string(sync_file_type_file_name(kind)) +
                               " changed on this device during the sync pass; left to the next pass");
  SyncFileOutcome o;
  o.deferred = true;
  return o;
}

// The items a device away longer than tombstones live holds unchanged since
// its last completed pass and the cloud no longer has (logged WARN); none
// when its last pass is more recent, or it never completed one.
IdSet items_deleted_while_away(const SyncManager& m, SyncFileType kind, std::string_view local,
                               std::string_view cloud) {
  if (!m.state.last_sync_time) return {};
  const auto last = core::parse_rfc3339(*m.state.last_sync_time);
  if (!last || core::clock().utc_now() - *last <= std::chrono::days(kTombstoneLifetimeDays)) return {};
  IdSet gone = sync_items_missing_and_unchanged(kind, local, cloud, *m.state.last_sync_time);
  if (gone.empty()) return gone;
  std::string ids;
  for (const auto& id : gone) ids += (ids.empty() ? "" : ", ") + id;
  log(app::LogLevel::Warn,
      fmt::format("{}: last completed sync {} is older than deletions are kept ({} days); not bringing back {} "
                  "item(s) the cloud no longer has and this device did not change since: {}",
                  sync_file_type_file_name(kind), *m.state.last_sync_time, kTombstoneLifetimeDays, gone.size(), ids));
  return gone;
}

struct SettleContext {
  bool container_mode = false;
  bool listed_container = false;
  bool local_changed = false;
  std::optional<FileSyncInfo> entry;  // what both sides last agreed on
};

struct Settled {
  bool stale = false;  // a write was refused: the cloud copy moved meanwhile
  SyncFileOutcome outcome;
};

// Steps L8 to L11 once: the cloud copy read, the decision, the action. A
// side is replaced only when it is proven unchanged since the last
// agreement: this device's file by its hash (and again just before the
// write), the cloud's by the hash of the copy just read and the write that
// names it.
core::Result<Settled> settle(SyncManager& m, SyncFileType kind, CloudSyncMetadata& metadata, SettleContext c,
                             const std::optional<LocalCopy>& local) {
  const std::string name(sync_file_type_name(kind));
  const std::string file(sync_file_type_file_name(kind));
  const std::optional<std::string> cloud_time = sync_metadata_updated_at(metadata, kind);

  // L8: the cloud copy, read whenever either side changed.
  CloudCopy cloud;
  if (c.container_mode) {
    auto got = container_cloud_copy(m, kind, c.listed_container);
    if (!got) return std::move(got).take_error();
    cloud = std::move(*got);
    if (cloud.straggler) c.local_changed = true;
  } else {
    auto got = sync_storage_download_optional(m.api, kind, file, local && cloud_time, m.missing_file_counts);
    if (!got) return std::move(got).take_error();
    cloud.bytes = std::move(*got);
    if (cloud.bytes) cloud.base_sha = sha256_hex(*cloud.bytes);
  }

  // L11: the decision.
  enum class Action { Apply, Merge, Upload, Keep } action = Action::Keep;
  if (!local && !cloud.bytes) return Settled{};
  if (!local) {
    log(app::LogLevel::Info, "Downloading " + file + " (no local data)");
    action = Action::Apply;
  } else if (!cloud.bytes) {
    log(app::LogLevel::Info, "Uploading " + file + " (no cloud data)");
    action = Action::Upload;
  } else {
    const bool cloud_as_agreed =
        !cloud.straggler && c.entry && content_hash_matches(kind, c.entry->localHash, *cloud.bytes);
    if (c.local_changed && cloud_as_agreed) {
      log(app::LogLevel::Info, "Uploading " + file + " (local changed only)");
      action = Action::Upload;
    } else if (c.local_changed) {
      log(app::LogLevel::Info, "Merging " + file + " (both changed)");
      action = Action::Merge;
    } else if (cloud_as_agreed) {
      action = Action::Keep;
    } else if (kind == SyncFileType::Chords) {
      log(app::LogLevel::Info,
          "Merging " + file + " (cloud changed only — merged instead of replaced to protect system chords)");
      action = Action::Merge;
    } else if (kind == SyncFileType::UnprotectedPasswords) {
      log(app::LogLevel::Info,
          "Merging " + file + " (cloud changed only — merged instead of replaced to protect sealed entries)");
      action = Action::Merge;
    } else {
      log(app::LogLevel::Info, "Downloading " + file + " (cloud changed only)");
      action = Action::Apply;
    }
  }

  // L9, L10: tombstones, for the actions that take the cloud's side in. The
  // cloud's list is read again after the kind's copy: a device that deleted
  // items writes the kind before its tombstones, so a list read earlier in
  // the pass may predate a copy that already lacks them, and a merge with it
  // would bring them back.
  const std::vector<Tombstone> local_tombs = load_tombstones();
  const bool takes_cloud_in = action == Action::Apply || action == Action::Merge;
  const std::vector<Tombstone> cloud_tombs = takes_cloud_in ? cloud_tombstones_refresh(m) : std::vector<Tombstone>{};
  IdSet local_ids = tombstone_ids_for_kind(local_tombs, name);
  IdSet cloud_ids = tombstone_ids_for_kind(cloud_tombs, name);
  if (kind == SyncFileType::Chords) strip_system_chords(local_ids, cloud_ids);

  const std::optional<std::string> expected_local = local ? std::optional<std::string>(local->bytes) : std::nullopt;
  // A change of this device that has not provably been announced (its kind
  // was pending when the pass began) moves the cloud time even when the
  // cloud already holds it: an upload whose answer or metadata was lost
  // reaches the other devices this way.
  const bool announce = m.pending_at_start.contains(kind);
  Settled out;
  auto write = [&](std::string_view content) -> core::Result<bool> {
    auto w = zcrypt_container_upload(m.api, kind, content, c.container_mode, metadata.zc_containers, cloud.base_sha);
    if (!w) return std::move(w).take_error();
    return !w->stale;
  };

  if (action == Action::Keep) {
    // The cloud holds what this device last agreed on: nothing to write.
    if (announce) record_upload_time(metadata, kind);
    sync_cache_insert(m.cache, kind,
                      FileSyncInfo{content_hash_v3(kind, local->bytes), sync_metadata_updated_at(metadata, kind),
                                   utc_stamp_now()});
  } else if (action == Action::Apply) {
    // Both lists' deletions leave the copy: the cloud's own list may name
    // items another device merged back in before the deletion reached it.
    IdSet deleted = local_ids;
    deleted.insert(cloud_ids.begin(), cloud_ids.end());
    auto stripped = sync_apply_merged(kind, *cloud.bytes, deleted);
    if (!stripped) return std::move(stripped).take_error();
    auto applied = sync_apply_downloads_if_unchanged(kind, *stripped, expected_local);
    if (!applied) return std::move(applied).take_error();
    if (*applied == ApplyResult::LocalMoved) return Settled{false, deferred(kind)};
    // The cloud copy still holds deleted items (another device merged them
    // back before the deletion reached it): the copy without them goes up,
    // or the devices holding them would never drop them.
    const bool upload = !canonical_equal(*stripped, *cloud.bytes, kind_strips_use_count(kind));
    if (upload) {
      log(app::LogLevel::Info, "Uploading " + file + " without the items deleted on this device");
      auto w = write(*stripped);
      if (!w) return std::move(w).take_error();
      if (!*w) return Settled{true, {}};
      record_upload_time(metadata, kind);
      m.tombstones_upload_due = true;
    }
    if (auto st = tombstones_settle(local_tombs, cloud_tombs); !st) return std::move(st).take_error();
    sync_cache_insert(m.cache, kind,
                      FileSyncInfo{content_hash_v3(kind, *stripped),
                                   upload ? sync_metadata_updated_at(metadata, kind) : cloud_time, utc_stamp_now()});
    out.outcome.downloaded = true;
    out.outcome.uploaded = upload;
  } else if (action == Action::Merge) {
    // Away longer than tombstones are kept, this device cannot tell an item
    // deleted meanwhile from one the cloud never had: what it holds
    // unchanged since its last completed pass and the cloud lacks was
    // deleted, and stays out. Its own later changes go up.
    if (const auto gone = items_deleted_while_away(m, kind, local->bytes, *cloud.bytes); !gone.empty())
      local_ids.insert(gone.begin(), gone.end());
    auto merged = sync_merge_all(kind, local->bytes, *cloud.bytes, local_ids, cloud_ids);
    if (!merged) return std::move(merged).take_error();
    log(app::LogLevel::Info, fmt::format("Merge result: {} from local, {} from cloud, {} conflicts resolved",
                                         merged->counts.only_local, merged->counts.only_cloud, merged->counts.both));
    auto applied = sync_apply_downloads_if_unchanged(kind, merged->text, expected_local);
    if (!applied) return std::move(applied).take_error();
    if (*applied == ApplyResult::LocalMoved) return Settled{false, deferred(kind)};
    bool upload = true;
    if (!c.container_mode || (!cloud.straggler && c.listed_container)) {
      if (canonical_equal(merged->text, *cloud.bytes, kind_strips_use_count(kind))) {
        log(app::LogLevel::Info, file + " merge result equals the cloud copy, not uploading");
        upload = false;
      }
    }
    if (upload) {
      auto w = write(merged->text);
      if (!w) return std::move(w).take_error();
      if (!*w) return Settled{true, {}};
    }
    // The cloud copy kept (the merge equals it) keeps its time, unless it
    // has none or holds a change of this device not yet announced.
    if (upload || announce || !sync_metadata_updated_at(metadata, kind)) record_upload_time(metadata, kind);
    if (auto st = tombstones_settle(local_tombs, cloud_tombs); !st) return std::move(st).take_error();
    m.tombstones_upload_due = true;
    sync_cache_record(m.cache, kind, merged->text, metadata);
    out.outcome.uploaded = upload;
    out.outcome.downloaded = true;
  } else {
    auto w = write(local->bytes);
    if (!w) return std::move(w).take_error();
    if (!*w) return Settled{true, {}};
    record_upload_time(metadata, kind);
    m.tombstones_upload_due = true;
    sync_cache_insert(m.cache, kind,
                      FileSyncInfo{content_hash_v3(kind, local->bytes), sync_metadata_updated_at(metadata, kind),
                                   utc_stamp_now()});
    out.outcome.uploaded = true;
  }

  if (cloud.straggler && out.outcome.uploaded) {
    if (auto st = sync_storage_delete(m.api, file); st)
      log(app::LogLevel::Info, name + ": removed cloud " + file + " after merging it into the container", "zcrypt/zc");
    else
      log(app::LogLevel::Warn, name + ": could not remove cloud " + file + ": " + st.error(), "zcrypt/zc");
  }
  return out;
}

core::Result<SyncFileOutcome> list_route(SyncManager& m, SyncFileType kind, CloudSyncMetadata& metadata) {
  const auto services = sync_services();
  const std::string name(sync_file_type_name(kind));
  const std::string file(sync_file_type_file_name(kind));

  // C1, C2: the container latch and mode.
  bool container_mode = false;
  if (is_container_kind(kind) && services.zc_container_latched && services.zc_container_latch) {
    const bool listed = zc_container_listed(kind, metadata.zc_containers);
    if (!services.zc_container_latched(kind)) {
      if (listed) {
        services.zc_container_latch(kind, "observed in cloud metadata");
      } else if (services.zc_gate_open && services.zc_gate_open()) {
        if (kind == SyncFileType::Notes ||
            (services.seal_purge_clean && services.seal_purge_clean()))
          services.zc_container_latch(kind, "server gate open");
      }
    }
    if (services.zc_container_latched(kind)) {
      if (!listed) sync_cache_remove(m.cache, kind);
      container_mode = true;
      if (!zcrypt::zcrypt_key_present()) {
        log(app::LogLevel::Debug, "skipping " + name + ": container type, Z-Crypt key unavailable", "zcrypt/zc");
        return SyncFileOutcome{};
      }
    }
  }
  const bool listed_container = zc_container_listed(kind, metadata.zc_containers);

  // L1 to L3. A file that looks as it did when a pass last read it, whose
  // hash then is the one the cloud and this device agreed on under the
  // same cloud time, is unchanged on both sides without being read - unless
  // a save of the kind was recorded since.
  const std::optional<std::string> cloud_time = sync_metadata_updated_at(metadata, kind);
  std::optional<core::FileInfo> looked;
  if (kind != SyncFileType::Papers && kind != SyncFileType::ReferenceFolders)
    if (auto st = core::env().stat(sync_local_path(kind)); st && st->exists && st->is_regular) looked = *st;
  if (looked && !m.pending_at_start.contains(kind) && !sync_changed_kinds_copy().contains(kind)) {
    auto mark = m.local_marks.find(kind);
    auto agreed = sync_cache_entry(m.cache, kind);
    if (mark != m.local_marks.end() && local_file_mark_matches(mark->second, *looked) && agreed &&
        agreed->localHash == mark->second.hash && agreed->cloudTimestamp == cloud_time) {
      log(app::LogLevel::Warn, "Skipping " + file + " (no changes detected)");
      return SyncFileOutcome{};
    }
  }
  auto local_read = sync_local_read(kind);
  if (!local_read) return std::move(local_read).take_error();
  const std::optional<LocalCopy> local = std::move(*local_read);
  const std::optional<std::string> local_hash =
      local ? std::optional<std::string>(content_hash_v3(kind, local->bytes)) : std::nullopt;
  // The mark holds only when the file looked the same before and after the
  // read (a save in between is read next time), and was last written well
  // before: a second save within the file system's time step, of the same
  // size, would look the same.
  m.local_marks.erase(kind);
  if (looked && local && looked->modified + kMarkSettled < core::clock().utc_now())
    if (auto again = core::env().stat(sync_local_path(kind));
        again && local_file_mark_matches(LocalFileMark{looked->size, looked->modified, {}}, *again))
      m.local_marks[kind] = LocalFileMark{looked->size, looked->modified, *local_hash};
  if (!local && !cloud_time && !listed_container && !m.probed_kinds.insert(kind).second) return SyncFileOutcome{};

  // L4 to L6.
  bool local_changed = true, cloud_changed = true;
  if (auto entry = sync_cache_entry(m.cache, kind)) {
    if (!local) {
      cloud_changed = false;
    } else {
      // The hash just taken serves a current entry; an older scheme's entry
      // is hashed its own way.
      local_changed = entry->localHash.starts_with("v3:") ? entry->localHash != *local_hash
                                                           : !content_hash_matches(kind, entry->localHash, local->bytes);
      cloud_changed = entry->cloudTimestamp != cloud_time;
    }
  }
  if (!local_changed && local) sync_cache_upgrade_hash(m.cache, kind, false, local_hash);
  if (!local_changed && !cloud_changed && local) {
    log(app::LogLevel::Warn, "Skipping " + file + " (no changes detected)");
    return SyncFileOutcome{};
  }
  (void)sync_local_backup(file);

  // Every write names the cloud copy it replaces. When another device wrote
  // the file in between, the write is refused: the cloud copy is read again
  // and merged with what this device now holds, a bounded number of times.
  const std::optional<FileSyncInfo> entry = sync_cache_entry(m.cache, kind);
  std::optional<LocalCopy> current = local;
  return conditional_write_retry(
      file,
      [&] { return settle(m, kind, metadata, {container_mode, listed_container, local_changed, entry}, current); },
      [&]() -> core::Status {
        auto again = sync_local_read(kind);
        if (!again) return std::move(again).take_error();
        current = std::move(*again);
        local_changed = true;
        return {};
      });
}

}  // namespace

bool kind_strips_use_count(SyncFileType kind) {
  return kind == SyncFileType::Snippets || kind == SyncFileType::GeniusSnippets ||
         kind == SyncFileType::UnprotectedPasswords || kind == SyncFileType::Templates;
}

bool canonical_equal(std::string_view a, std::string_view b, bool strip_use_count) {
  auto ca = canonical_json_for_hash(a, strip_use_count);
  auto cb = canonical_json_for_hash(b, strip_use_count);
  return ca && cb && *ca == *cb;
}

bool sync_file_route_available(SyncFileType kind) {
  if (kind == SyncFileType::Settings) return true;
  if (kind == SyncFileType::Vault) return static_cast<bool>(sync_services().vault_route);
  if (kind == SyncFileType::VaultConfig) return static_cast<bool>(sync_services().vault_config_route);
  return sync_kind_has_codec(kind);
}

core::Result<SyncFileOutcome> sync_file(SyncManager& m, SyncFileType kind, CloudSyncMetadata& metadata) {
  if (kind == SyncFileType::Settings) return sync_settings_route(m, metadata);
  if (!sync_file_route_available(kind))
    return core::err("no sync route for " + std::string(sync_file_type_name(kind)) + " on this build");
  if (kind == SyncFileType::Vault) return sync_services().vault_route(m, metadata);
  if (kind == SyncFileType::VaultConfig) return sync_services().vault_config_route(m, metadata);
  return list_route(m, kind, metadata);
}

std::vector<Tombstone> cloud_tombstones_refresh(SyncManager& m) {
  if (!m.cloud_tombstones) return cloud_tombstones_download(m);
  auto got = sync_storage_download(m.api, "tombstones.json");
  if (got) {
    if (auto read = tombstones_from_json_str(*got.bytes)) {
      m.cloud_tombstones_sha = sha256_hex(*got.bytes);
      m.cloud_tombstones = std::move(*read);
    }
  } else if (is_not_found_error(got)) {
    // Deleted since the pass read it (a reset of the account's storage): the
    // list read before still holds what this pass knows.
  } else {
    log(app::LogLevel::Warn, "tombstones.json read again failed (the list read before stays): " + got.error);
  }
  return *m.cloud_tombstones;
}

std::vector<Tombstone> cloud_tombstones_download(SyncManager& m) {
  if (m.cloud_tombstones) return *m.cloud_tombstones;
  std::vector<Tombstone> list;
  m.cloud_tombstones_sha.reset();
  auto got = sync_storage_download(m.api, "tombstones.json");
  if (got) {
    m.cloud_tombstones_sha = sha256_hex(*got.bytes);
    if (auto read = tombstones_from_json_str(*got.bytes)) list = std::move(*read);
  } else if (!is_not_found_error(got)) {
    log(app::LogLevel::Warn, "tombstones.json download failed: " + got.error);
    m.tombstones_download_failed = true;
  }
  m.cloud_tombstones = list;
  return list;
}

}  // namespace quillon::sync
