#include "vault/vault_config_merge.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "app/logger.h"
#include "sync/apply_downloads.h"
#include "sync/conditional_write.h"
#include "sync/content_hash.h"
#include "sync/file_sync.h"
#include "sync/local_copy.h"
#include "sync/sync_cache.h"
#include "sync/tombstones.h"
#include "sync/updated_at.h"
#include "sync/utc_stamp.h"
#include "vault/storage/vault_config.h"

namespace quillon::vault {

namespace {

constexpr std::string_view kFile = "vault_config.json";
constexpr auto kKind = sync::SyncFileType::VaultConfig;

void log(app::LogLevel level, const std::string& msg) { app::session_log_line(level, "sync", msg); }

const std::string& id_of(const YubiKeyWrap& w) { return w.label; }
const std::string& id_of(const PivWrap& w) { return w.label; }
const std::string& id_of(const ContentKey& k) { return k.keyId; }

template <class T>
void sort_list(std::vector<T>& list) {
  std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) {
    if (id_of(a) != id_of(b)) return id_of(a) < id_of(b);
    return a.createdAt < b.createdAt;
  });
}

void sort_lists(VaultConfig& c) {
  sort_list(c.yubikeyWraps);
  sort_list(c.contentKeys);
  sort_list(c.pivWraps);
}

struct Counts {
  unsigned local_added = 0, cloud_added = 0, conflicts = 0;
};

// Later duplicates of an id count on their side; removed ids are dropped.
template <class T>
std::vector<T> merge_list(const std::vector<T>& local, const std::vector<T>& cloud, const sync::IdSet& local_removed,
                          const sync::IdSet& cloud_removed, Counts& counts) {
  std::map<std::string, const T*> l, c;
  for (const auto& x : local) l[id_of(x)] = &x;
  for (const auto& x : cloud) c[id_of(x)] = &x;
  std::vector<T> out;
  auto removed = [&](const std::string& id) { return local_removed.contains(id) || cloud_removed.contains(id); };
  for (const auto& [id, lp] : l) {
    if (removed(id)) continue;
    auto it = c.find(id);
    if (it == c.end()) {
      out.push_back(*lp);
      ++counts.local_added;
    } else {
      out.push_back(lp->createdAt >= it->second->createdAt ? *lp : *it->second);
      ++counts.conflicts;
    }
  }
  for (const auto& [id, cp] : c) {
    if (removed(id) || l.contains(id)) continue;
    out.push_back(*cp);
    ++counts.cloud_added;
  }
  sort_list(out);
  return out;
}

sync::SyncFileOutcome outcome(bool uploaded, bool downloaded) {
  sync::SyncFileOutcome o;
  o.uploaded = uploaded;
  o.downloaded = downloaded;
  return o;
}

sync::SyncFileOutcome deferred() {
  log(app::LogLevel::Info, std::string(kFile) + " changed on this device during the sync pass; left to the next pass");
  sync::SyncFileOutcome o;
  o.deferred = true;
  return o;
}

}  // namespace

core::Result<VaultConfigMerge> vault_config_merge(std::string_view local_text, std::string_view cloud_text,
                                                  const sync::IdSet& local_removed, const sync::IdSet& cloud_removed,
                                                  bool prefer_local) {
  auto local = vault_config_from_json_str(local_text);
  if (!local) return core::err("Failed to parse local vault_config: " + local.error());
  auto cloud = vault_config_from_json_str(cloud_text);
  if (!cloud) return core::err("Failed to parse cloud vault_config: " + cloud.error());
  Counts yubikey, ignored;
  VaultConfig merged = prefer_local ? *local : *cloud;
  merged.yubikeyWraps = merge_list(local->yubikeyWraps, cloud->yubikeyWraps, local_removed, cloud_removed, yubikey);
  merged.pivWraps = merge_list(local->pivWraps, cloud->pivWraps, local_removed, cloud_removed, ignored);
  merged.contentKeys = merge_list(local->contentKeys, cloud->contentKeys, {}, {}, ignored);
  if (!merged.yubikeyWraps.empty() || !merged.pivWraps.empty()) merged.version = std::max<uint32_t>(merged.version, 2);
  return VaultConfigMerge{vault_config_to_json(merged), yubikey.local_added, yubikey.cloud_added, yubikey.conflicts};
}

core::Result<std::string> vault_config_canonical(std::string_view text) {
  auto c = vault_config_from_json_str(text);
  if (!c) return core::err("Failed to parse vault_config: " + c.error());
  sort_lists(*c);
  return vault_config_to_json(*c);
}

namespace {

struct ConfigTry {
  bool stale = false;  // the write was refused: another device wrote the cloud copy meanwhile
  sync::SyncFileOutcome outcome;
};

// The cloud time after a write: the time of this device's file, as the
// merge's preference reads it, yet always later than the time it replaces,
// so that every device holding the older copy sees the file change.
core::Status record_write_time(sync::CloudSyncMetadata& metadata) {
  auto now = sync::sync_local_read(kKind);
  if (!now) return std::move(now).take_error();
  const std::optional<std::string> was = sync::sync_metadata_updated_at(metadata, kKind);
  std::optional<std::string> t = *now ? (*now)->updated_at : std::nullopt;
  if (!t || sync::updated_at_compare_dates(t, was) != sync::DateOrder::FirstNewer) t = sync::utc_stamp_after({was});
  sync::sync_metadata_set_updated_at(metadata, kKind, *t);
  return {};
}

// The route once, over this device's copy and the cloud copy just read (none
// when the cloud has no file) with its time. The upload names that copy by
// its hash.
core::Result<ConfigTry> settle(sync::SyncManager& m, sync::CloudSyncMetadata& metadata,
                               const std::optional<sync::LocalCopy>& local, const std::optional<std::string>& cloud,
                               const std::optional<std::string>& cloud_time) {
  const std::optional<std::string> cloud_sha =
      cloud ? std::optional<std::string>(sync::sha256_hex(*cloud)) : std::nullopt;
  // A change of this device whose announcement may have been lost (its kind
  // was pending when the pass began) moves the cloud time even when the
  // cloud already holds it.
  const bool announce = m.pending_at_start.contains(kKind);
  auto upload = [&](const std::string& text) -> core::Result<bool> {
    auto w = sync::sync_storage_upload_if(m.api, kFile, text, "application/json", cloud_sha);
    if (!w) return std::move(w).take_error();
    return !w->stale;
  };

  if (!cloud) {
    if (!local) return ConfigTry{};
    log(app::LogLevel::Info, "Uploading " + std::string(kFile) + " (no cloud data)");
    auto written = upload(local->bytes);
    if (!written) return std::move(written).take_error();
    if (!*written) return ConfigTry{true, {}};
    if (auto st = record_write_time(metadata); !st) return std::move(st).take_error();
    m.tombstones_upload_due = true;
    sync::sync_cache_record(m.cache, kKind, local->bytes, metadata);
    return ConfigTry{false, outcome(true, false)};
  }

  if (!local) {
    log(app::LogLevel::Info, "Downloading " + std::string(kFile) + " (no local data)");
    const sync::IdSet removed = sync::tombstone_ids_for_kind(sync::load_tombstones(), "VaultConfig");
    std::string text = *cloud;
    if (!removed.empty()) {
      auto c = vault_config_from_json_str(text);
      if (!c) return core::err("Failed to parse vault_config: " + c.error());
      std::erase_if(c->yubikeyWraps, [&](const YubiKeyWrap& w) { return removed.contains(w.label); });
      std::erase_if(c->pivWraps, [&](const PivWrap& w) { return removed.contains(w.label); });
      text = vault_config_to_json(*c);
    }
    auto applied = sync::sync_apply_downloads_if_unchanged(kKind, text, std::nullopt);
    if (!applied) return std::move(applied).take_error();
    if (*applied == sync::ApplyResult::LocalMoved) return ConfigTry{false, deferred()};
    if (cloud_time) sync::sync_metadata_set_updated_at(metadata, kKind, *cloud_time);
    sync::sync_cache_record(m.cache, kKind, text, metadata);
    return ConfigTry{false, outcome(false, true)};
  }

  std::vector<sync::Tombstone> local_tombs = sync::load_tombstones();
  const std::vector<sync::Tombstone> cloud_tombs = sync::cloud_tombstones_download(m);
  const sync::IdSet local_ids = sync::tombstone_ids_for_kind(local_tombs, "VaultConfig");
  const sync::IdSet cloud_ids = sync::tombstone_ids_for_kind(cloud_tombs, "VaultConfig");
  const bool prefer_local =
      sync::updated_at_compare_dates(local->updated_at, cloud_time) != sync::DateOrder::SecondNewer;
  auto merged = vault_config_merge(local->bytes, *cloud, local_ids, cloud_ids, prefer_local);
  if (!merged) return std::move(merged).take_error();
  auto local_canon = vault_config_canonical(local->bytes);
  if (!local_canon) return std::move(local_canon).take_error();
  auto cloud_canon = vault_config_canonical(*cloud);
  if (!cloud_canon) return std::move(cloud_canon).take_error();
  const bool save_local = merged->text != *local_canon, upload_due = merged->text != *cloud_canon;
  log(app::LogLevel::Info,
      fmt::format("vault_config merge: local_added={} cloud_added={} conflicts={} prefer_local={} save_local={} upload={}",
                  merged->local_added, merged->cloud_added, merged->conflicts, prefer_local, save_local, upload_due));
  if (save_local) {
    (void)sync::sync_local_backup(kFile);
    // A key enrolled on this device during the pass is not written over.
    auto applied = sync::sync_apply_downloads_if_unchanged(kKind, merged->text, local->bytes);
    if (!applied) return std::move(applied).take_error();
    if (*applied == sync::ApplyResult::LocalMoved) return ConfigTry{false, deferred()};
  }
  if (upload_due) {
    // The local save above stays: the next try merges it with the newer
    // cloud copy.
    auto written = upload(merged->text);
    if (!written) return std::move(written).take_error();
    if (!*written) return ConfigTry{true, {}};
  }
  if (save_local || upload_due || announce)
    if (auto st = record_write_time(metadata); !st) return std::move(st).take_error();
  sync::tombstones_merge(local_tombs, cloud_tombs);
  sync::tombstones_prune_expired(local_tombs);
  if (auto st = sync::tombstones_save(local_tombs); !st) return std::move(st).take_error();
  m.tombstones_upload_due = true;
  sync::sync_cache_record(m.cache, kKind, save_local ? std::string_view(merged->text) : std::string_view(local->bytes),
                          metadata);
  return ConfigTry{false, outcome(upload_due, save_local)};
}

}  // namespace

core::Result<sync::SyncFileOutcome> vault_config_sync_route(sync::SyncManager& m, sync::CloudSyncMetadata& metadata) {
  auto read = sync::sync_local_read(kKind);
  if (!read) return std::move(read).take_error();
  std::optional<sync::LocalCopy> local = std::move(*read);
  std::optional<std::string> cloud_time = sync::sync_metadata_updated_at(metadata, kKind);
  const auto entry = sync::sync_cache_entry(m.cache, kKind);
  if (local && entry && cloud_time && entry->cloudTimestamp == cloud_time &&
      sync::content_hash_matches(kKind, entry->localHash, local->bytes)) {
    log(app::LogLevel::Debug, "Skipping " + std::string(kFile) + " (no local/cloud change)");
    sync::sync_cache_upgrade_hash(m.cache, kKind, false, sync::content_hash_v3(kKind, local->bytes));
    return outcome(false, false);
  }
  auto got = sync::sync_storage_download_optional(m.api, kKind, kFile, local && cloud_time, m.missing_file_counts);
  if (!got) return std::move(got).take_error();
  std::optional<std::string> cloud = std::move(*got);

  // When another device wrote the file between this pass's read and its
  // write, the write is refused: both copies are read again (and the cloud's
  // tombstones, which may name a wrap it removed) and merged again, a
  // bounded number of times.
  return sync::conditional_write_retry(
      kFile, [&] { return settle(m, metadata, local, cloud, cloud_time); },
      [&]() -> core::Status {
        auto again = sync::sync_storage_read_current(m.api, kFile);
        if (!again) return std::move(again).take_error();
        cloud = std::move(*again);
        // That copy was written after this pass read the cloud: it counts as
        // the newer side of the merge (the metadata that will carry its time
        // is not written yet).
        cloud_time = sync::utc_stamp_now();
        m.cloud_tombstones.reset();
        auto local_again = sync::sync_local_read(kKind);
        if (!local_again) return std::move(local_again).take_error();
        local = std::move(*local_again);
        return {};
      });
}

}  // namespace quillon::vault
