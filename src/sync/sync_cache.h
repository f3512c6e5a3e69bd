// SyncCache: per kind, what this device and the cloud last agreed on - the
// content hash of the kind's local content, the kind's cloud time then, and
// when that was. The sync manager holds it while sync runs; sync_cache.json
// keeps it between runs.
//
// sync_cache.json: {"files": {"<kind name>": {"localHash", "cloudTimestamp",
// "syncedAt"}}}, pretty (two-space indent), an absent cloud time written as
// null. Read leniently: unknown members ignored, "cloudTimestamp" optional,
// a repeated member refused, the array forms [files] and [localHash,
// cloudTimestamp, syncedAt] accepted. A missing or unreadable file loads as
// an empty cache (a pass then treats every kind as changed on both sides).
//
// settings_sync_base.json beside it holds the exact settings.json bytes that
// the last settings sync agreed on, the base of its three-way merge;
// settings_sync_base.copy.json holds the same bytes, so that a base lost or
// damaged after the first settings sync does not make the defaults stand in
// (which would let this device's older values beat another device's newer
// edits).
//
// No lock of its own: the cache is reached through the sync manager. Any
// thread for the file functions.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "sync/cloud_metadata.h"
#include "sync/sync_file_type.h"

namespace quillon::sync {

struct FileSyncInfo {
  std::string localHash;
  std::optional<std::string> cloudTimestamp;
  std::string syncedAt;
  bool operator==(const FileSyncInfo&) const = default;
};

struct SyncCache {
  std::map<std::string, FileSyncInfo> files;  // by kind name
  bool operator==(const SyncCache&) const = default;
};

std::filesystem::path sync_cache_path();
std::filesystem::path settings_sync_base_path();
// The kind's local file: sync_kind_folder joined with its file name.
std::filesystem::path sync_local_path(SyncFileType kind);

core::Result<SyncCache> sync_cache_from_json_str(std::string_view text);
std::string sync_cache_to_json_str(const SyncCache& cache);

// Never fails: empty for a missing, unreadable or unparsable file.
SyncCache sync_cache_load();
// "Failed to create directory: …" or "Write error: …".
core::Status sync_cache_save(const SyncCache& cache);

std::optional<FileSyncInfo> sync_cache_entry(const SyncCache& cache, SyncFileType kind);
void sync_cache_insert(SyncCache& cache, SyncFileType kind, FileSyncInfo info);
void sync_cache_remove(SyncCache& cache, SyncFileType kind);
// Records an agreed state: the v3 hash of the bytes, the kind's cloud time in
// the metadata and now.
void sync_cache_record(SyncCache& cache, SyncFileType kind, std::string_view bytes, const CloudSyncMetadata& metadata);
// Rewrites an unchanged kind's older-scheme hash as the current v3 hash,
// keeping its cloud time and sync time.
void sync_cache_upgrade_hash(SyncCache& cache, SyncFileType kind, bool local_changed,
                             const std::optional<std::string>& current_hash);

std::filesystem::path settings_sync_base_copy_path();

// The base as a JSON object: the base file, else its copy; none when neither
// reads. A file that exists but is not a settings object is set aside
// ("<name>.invalid-<UTC time>", logged ERROR).
std::optional<nlohmann::json> settings_sync_base_load();
// Replaces the base and then its copy; a failure is logged WARN ("Failed to
// write settings baseline: …") and the old base stays.
void settings_sync_base_save(std::string_view bytes);

}  // namespace quillon::sync
