#include "sync/file_sync.h"

#include <fmt/format.h>

#include "app/logger.h"
#include "sync/apply_downloads.h"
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
  std::optional<std::string> bytes;
  bool downloaded = false;  // a download was asked for
  bool straggler = false;   // a plain copy beside the container was taken in
};

// Steps C3 to C5: the container, and the plain copy beside it when it is due.
core::Result<CloudCopy> container_cloud_copy(SyncManager& m, SyncFileType kind, bool listed_container) {
  const std::string name(sync_file_type_name(kind));
  const std::string file(sync_file_type_file_name(kind));
  CloudCopy out;
  out.downloaded = true;
  const bool straggler_check = listed_container ? m.plain_copy_probed_kinds.insert(kind).second : true;

  std::optional<std::string> container;
  auto got = sync_storage_download(m.api, *zc_container_file_name(kind));
  if (got) {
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

// The cloud time recorded for an upload: the newest item time of what went
// up, or now when that would leave the cloud's time where it was (a deletion,
// an item older than the newest arriving late, an emptied list). Other
// devices notice a change of the cloud copy only by this time moving.
void record_upload_time(CloudSyncMetadata& metadata, SyncFileType kind, std::string_view uploaded) {
  const std::optional<std::string> previous = sync_metadata_updated_at(metadata, kind);
  std::optional<std::string> t = sync_latest_updated_at(kind, uploaded);
  if (!t || (previous && updated_at_compare_dates(t, previous) != DateOrder::FirstNewer)) t = utc_stamp_now();
  sync_metadata_set_updated_at(metadata, kind, *t);
}

SyncFileOutcome deferred(SyncFileType kind) {
  log(app::LogLevel::Info, std::string(sync_file_type_file_name(kind)) +
                               " changed on this device during the sync pass; left to the next pass");
  SyncFileOutcome o;
  o.deferred = true;
  return o;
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

  // L1 to L3.
  auto local_read = sync_local_read(kind);
  if (!local_read) return std::move(local_read).take_error();
  const std::optional<LocalCopy> local = std::move(*local_read);
  const std::optional<std::string> local_hash =
      local ? std::optional<std::string>(content_hash_v3(kind, local->bytes)) : std::nullopt;
  const std::optional<std::string> cloud_time = sync_metadata_updated_at(metadata, kind);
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

  // L8: the cloud copy.
  CloudCopy cloud;
  if (!cloud_changed && local) {
    // Not downloaded: the cloud copy counts as absent.
  } else if (container_mode) {
    auto got = container_cloud_copy(m, kind, listed_container);
    if (!got) return std::move(got).take_error();
    cloud = std::move(*got);
    if (cloud.straggler) local_changed = true;
  } else {
    cloud.downloaded = true;
    auto got = sync_storage_download_optional(m.api, kind, file, local && cloud_time, m.missing_file_counts);
    if (!got) return std::move(got).take_error();
    cloud.bytes = std::move(*got);
  }

  // L9, L10: tombstones.
  const std::vector<Tombstone> local_tombs = load_tombstones();
  const std::vector<Tombstone> cloud_tombs = cloud_changed ? cloud_tombstones_download(m) : std::vector<Tombstone>{};
  IdSet local_ids = tombstone_ids_for_kind(local_tombs, name);
  IdSet cloud_ids = tombstone_ids_for_kind(cloud_tombs, name);
  if (kind == SyncFileType::Chords) strip_system_chords(local_ids, cloud_ids);

  const std::optional<std::string> expected_local =
      local ? std::optional<std::string>(local->bytes) : std::nullopt;
  SyncFileOutcome outcome;

  // L11: the decision.
  enum class Action { Apply, Merge, Upload, Nothing } action = Action::Nothing;
  if (!local && cloud.bytes) {
    log(app::LogLevel::Info, "Downloading " + file + " (no local data)");
    action = Action::Apply;
  } else if (!local) {
    return SyncFileOutcome{};
  } else if (cloud.bytes && cloud_changed && local_changed) {
    log(app::LogLevel::Info, "Merging " + file + " (both changed)");
    action = Action::Merge;
  } else if (cloud.bytes && cloud_changed && kind == SyncFileType::Chords) {
    log(app::LogLevel::Info,
        "Merging " + file + " (cloud changed only — merged instead of replaced to protect system chords)");
    action = Action::Merge;
  } else if (cloud.bytes && cloud_changed && kind == SyncFileType::UnprotectedPasswords) {
    log(app::LogLevel::Info,
        "Merging " + file + " (cloud changed only — merged instead of replaced to protect sealed entries)");
    action = Action::Merge;
  } else if (cloud.bytes && cloud_changed) {
    log(app::LogLevel::Info, "Downloading " + file + " (cloud changed only)");
    action = Action::Apply;
  } else if (!cloud.downloaded && local_changed) {
    log(app::LogLevel::Info, "Uploading " + file + " (local changed only)");
    action = Action::Upload;
  } else {
    log(app::LogLevel::Info, "Uploading " + file + " (no cloud data)");
    action = Action::Upload;
  }

  if (action == Action::Apply) {
    auto stripped = sync_apply_merged(kind, *cloud.bytes, local_ids);
    if (!stripped) return std::move(stripped).take_error();
    auto applied = sync_apply_downloads_if_unchanged(kind, *stripped, expected_local);
    if (!applied) return std::move(applied).take_error();
    if (*applied == ApplyResult::LocalMoved) return deferred(kind);
    if (auto st = tombstones_settle(local_tombs, cloud_tombs); !st) return std::move(st).take_error();
    sync_cache_insert(m.cache, kind, FileSyncInfo{content_hash_v3(kind, *stripped), cloud_time, utc_stamp_now()});
    outcome.downloaded = true;
  } else if (action == Action::Merge) {
    auto merged = sync_merge_all(kind, local->bytes, *cloud.bytes, local_ids, cloud_ids);
    if (!merged) return std::move(merged).take_error();
    log(app::LogLevel::Info, fmt::format("Merge result: {} from local, {} from cloud, {} conflicts resolved",
                                         merged->counts.only_local, merged->counts.only_cloud, merged->counts.both));
    auto applied = sync_apply_downloads_if_unchanged(kind, merged->text, expected_local);
    if (!applied) return std::move(applied).take_error();
    if (*applied == ApplyResult::LocalMoved) return deferred(kind);
    bool upload = true;
    if (!container_mode || (!cloud.straggler && listed_container)) {
      if (canonical_equal(merged->text, *cloud.bytes, kind_strips_use_count(kind))) {
        log(app::LogLevel::Info, file + " merge result equals the cloud copy, not uploading");
        upload = false;
      }
    }
    if (upload)
      if (auto st = zcrypt_container_upload(m.api, kind, merged->text, container_mode, metadata.zc_containers); !st)
        return std::move(st).take_error();
    // The cloud copy kept (the merge equals it) keeps its time.
    if (upload)
      record_upload_time(metadata, kind, merged->text);
    else if (auto t = sync_latest_updated_at(kind, merged->text); t && !sync_metadata_updated_at(metadata, kind))
      sync_metadata_set_updated_at(metadata, kind, *t);
    if (auto st = tombstones_settle(local_tombs, cloud_tombs); !st) return std::move(st).take_error();
    m.tombstones_upload_due = true;
    sync_cache_record(m.cache, kind, merged->text, metadata);
    outcome.uploaded = upload;
    outcome.downloaded = true;
  } else {
    if (auto st = zcrypt_container_upload(m.api, kind, local->bytes, container_mode, metadata.zc_containers); !st)
      return std::move(st).take_error();
    record_upload_time(metadata, kind, local->bytes);
    m.tombstones_upload_due = true;
    sync_cache_insert(m.cache, kind,
                      FileSyncInfo{*local_hash, sync_metadata_updated_at(metadata, kind), utc_stamp_now()});
    outcome.uploaded = true;
  }

  if (cloud.straggler && outcome.uploaded) {
    if (auto st = sync_storage_delete(m.api, file); st)
      log(app::LogLevel::Info, name + ": removed cloud " + file + " after merging it into the container", "zcrypt/zc");
    else
      log(app::LogLevel::Warn, name + ": could not remove cloud " + file + ": " + st.error(), "zcrypt/zc");
  }
  return outcome;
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
  if (kind == SyncFileType::Vault || kind == SyncFileType::VaultConfig) return false;
  return sync_kind_has_codec(kind);
}

core::Result<SyncFileOutcome> sync_file(SyncManager& m, SyncFileType kind, CloudSyncMetadata& metadata) {
  if (kind == SyncFileType::Settings) return sync_settings_route(m, metadata);
  if (!sync_file_route_available(kind))
    return core::err("no sync route for " + std::string(sync_file_type_name(kind)) + " on this build");
  return list_route(m, kind, metadata);
}

std::vector<Tombstone> cloud_tombstones_download(SyncManager& m) {
  if (m.cloud_tombstones) return *m.cloud_tombstones;
  std::vector<Tombstone> list;
  auto got = sync_storage_download(m.api, "tombstones.json");
  if (got) {
    if (auto read = tombstones_from_json_str(*got.bytes)) list = std::move(*read);
  } else if (!is_not_found_error(got)) {
    log(app::LogLevel::Warn, "tombstones.json download failed: " + got.error);
    m.tombstones_download_failed = true;
  }
  m.cloud_tombstones = list;
  return list;
}

}  // namespace quillon::sync
