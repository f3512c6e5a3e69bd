#include "vault/vault_config_merge.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "app/logger.h"
#include "sync/apply_downloads.h"
#include "sync/content_hash.h"
#include "sync/file_sync.h"
#include "sync/local_copy.h"
#include "sync/sync_cache.h"
#include "sync/tombstones.h"
#include "sync/updated_at.h"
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

core::Result<sync::SyncFileOutcome> vault_config_sync_route(sync::SyncManager& m, sync::CloudSyncMetadata& metadata) {
  auto read = sync::sync_local_read(kKind);
  if (!read) return std::move(read).take_error();
  const std::optional<sync::LocalCopy> local = std::move(*read);
  const std::optional<std::string> cloud_time = sync::sync_metadata_updated_at(metadata, kKind);
  const auto entry = sync::sync_cache_entry(m.cache, kKind);
  if (local && entry && cloud_time && entry->cloudTimestamp == cloud_time &&
      sync::content_hash_matches(kKind, entry->localHash, local->bytes)) {
    log(app::LogLevel::Debug, "Skipping " + std::string(kFile) + " (no local/cloud change)");
    sync::sync_cache_upgrade_hash(m.cache, kKind, false, sync::content_hash_v3(kKind, local->bytes));
    return outcome(false, false);
  }
  auto got = sync::sync_storage_download_optional(m.api, kKind, kFile, local && cloud_time, m.missing_file_counts);
  if (!got) return std::move(got).take_error();
  const std::optional<std::string> cloud = std::move(*got);

  if (!cloud) {
    if (!local) return outcome(false, false);
    log(app::LogLevel::Info, "Uploading " + std::string(kFile) + " (no cloud data)");
    if (auto st = sync::sync_storage_upload(m.api, kFile, local->bytes, "application/json"); !st)
      return std::move(st).take_error();
    if (local->updated_at) sync::sync_metadata_set_updated_at(metadata, kKind, *local->updated_at);
    m.tombstones_upload_due = true;
    sync::sync_cache_record(m.cache, kKind, local->bytes, metadata);
    return outcome(true, false);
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
    if (*applied == sync::ApplyResult::LocalMoved) return deferred();
    if (cloud_time) sync::sync_metadata_set_updated_at(metadata, kKind, *cloud_time);
    sync::sync_cache_record(m.cache, kKind, text, metadata);
    return outcome(false, true);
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
  const bool save_local = merged->text != *local_canon, upload = merged->text != *cloud_canon;
  log(app::LogLevel::Info,
      fmt::format("vault_config merge: local_added={} cloud_added={} conflicts={} prefer_local={} save_local={} upload={}",
                  merged->local_added, merged->cloud_added, merged->conflicts, prefer_local, save_local, upload));
  if (save_local) {
    (void)sync::sync_local_backup(kFile);
    // A key enrolled on this device during the pass is not written over.
    auto applied = sync::sync_apply_downloads_if_unchanged(kKind, merged->text, local->bytes);
    if (!applied) return std::move(applied).take_error();
    if (*applied == sync::ApplyResult::LocalMoved) return deferred();
  }
  if (upload)
    if (auto st = sync::sync_storage_upload(m.api, kFile, merged->text, "application/json"); !st)
      return std::move(st).take_error();
  if (save_local || upload) {
    auto again = sync::sync_local_read(kKind);
    if (!again) return std::move(again).take_error();
    std::optional<std::string> t = *again ? (*again)->updated_at : std::nullopt;
    if (!t) t = local->updated_at;
    if (t) sync::sync_metadata_set_updated_at(metadata, kKind, *t);
  }
  sync::tombstones_merge(local_tombs, cloud_tombs);
  sync::tombstones_prune_expired(local_tombs);
  if (auto st = sync::tombstones_save(local_tombs); !st) return std::move(st).take_error();
  m.tombstones_upload_due = true;
  sync::sync_cache_record(m.cache, kKind, save_local ? std::string_view(merged->text) : std::string_view(local->bytes),
                          metadata);
  return outcome(upload, save_local);
}

}  // namespace quillon::vault
