// The moment around a kind's replacement: reading this device's copy of a
// kind, keeping a backup of a file before sync replaces it, downloading the
// cloud copy with one retry and a per-kind memory of listed files the storage
// lacks, the tombstone ids of one kind, comparing two times as instants, and
// the hash texts of the log lines.
//
// Backups: "sync_backups/<UTC %Y%m%d_%H%M%S>_<file name>" in the data folder,
// the 10 newest of each file kept. Runs on the caller's thread (a pass holds
// the sync manager for its whole run, so the counters need no lock).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "sync/list_merge.h"
#include "sync/sync_api.h"
#include "sync/sync_file_type.h"
#include "sync/tombstones.h"

namespace quillon::sync {

inline constexpr size_t kBackupsKeptPerFile = 10;
// A listed file missing this many passes in a row counts as deleted.
inline constexpr uint32_t kMissingFilePassLimit = 3;

struct LocalCopy {
  std::string bytes;
  std::optional<std::string> updated_at;  // sync_latest_updated_at of the bytes
};

using MissingFileCounts = std::map<SyncFileType, uint32_t>;

std::filesystem::path sync_backups_dir();

// None when the kind has no local file; "Failed to read file: …". The
// references kinds have no file: their copy is the library's export
// (sync_kind_snapshot).
core::Result<std::optional<LocalCopy>> sync_local_read(SyncFileType kind);

// Copies the file (vault files from the account's vault folder) into the
// backup folder as "<UTC %Y%m%d_%H%M%S>_<file>" ("<time>-<n>_<file>" for a
// further copy in the same second) and prunes that file's backups to the 10
// newest. None when
// there was no file. "Failed to create backup directory: …", "Failed to
// backup file: …", "Failed to read backup directory: …".
core::Result<std::optional<std::filesystem::path>> sync_local_backup(std::string_view file_name);

// The cloud copy: bytes, none (absent), or an error. With `listed` a missing
// file is asked for again after the retry delay; missing twice in two passes
// holds the kind back ("<path> missing in the cloud although the metadata
// lists it; retrying next pass"), the third time it counts as deleted.
core::Result<std::optional<std::string>> sync_storage_download_optional(const SyncApi& api, SyncFileType kind,
                                                                        std::string_view path, bool listed,
                                                                        MissingFileCounts& counts);

IdSet tombstone_ids_for_kind(const std::vector<Tombstone>& tombstones, std::string_view kind_name);

enum class DateOrder { FirstNewer, SecondNewer, Same };
// Both read as RFC 3339 instants; an absent or unreadable time is older than
// any present one.
DateOrder updated_at_compare_dates(const std::optional<std::string>& first, const std::optional<std::string>& second);

std::string sha256_hex(std::string_view bytes);
// The first 8 bytes of a hash text (the whole text when shorter).
std::string hash_short(std::string_view text);

}  // namespace quillon::sync
