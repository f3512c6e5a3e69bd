// The vault in cloud sync. vault.json is ciphertext, so it travels as one
// blob: the route plans from the local blob, the cloud time ("vaultUpdatedAt")
// and the base (vault_sync_base.json: the hash and cloud time this device
// and the cloud last agreed on), then uploads, downloads or reconciles.
//
// Reconciling: identical blobs only record the base; a cloud epoch more than
// 256 above the local one is refused as poisoning; equal epochs open both
// blobs with the unlocked vault and merge their entries by id and
// "updatedAt"; otherwise the higher epoch wins. The losing blob is always
// kept as a conflict copy (vault.conflict-<UTC stamp>-<tag>.json in the
// account's vault folder), and when that copy cannot be written nothing is
// replaced: the kind fails this pass and is tried again at the next.
//
// Uploads carry x-expected-sha (the cloud blob they replace); a server
// holding another blob answers 409 VAULT_STALE_BASE and the next pass
// reconciles. Every write of vault.json takes vault_file_lock and first
// checks that the local blob is still the one the pass read; a blob saved
// during the pass is left for the next pass.
//
// Events: "vault-sync-conflict" after a conflict copy, "refresh-vault" after
// a synced blob was installed or merged, then "vault-sync-reloaded" or
// "vault-sync-locked" for the unlocked session.
//
// Runs inside a sync pass (the manager held for writing). Log target "sync".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "sync/cloud_metadata.h"
#include "sync/sync_manager.h"
#include "vault/storage/vault_entry.h"

namespace quillon::vault {

struct VaultBase {
  std::string sha256;
  std::string cloudTs;
};

std::filesystem::path vault_sync_base_path();
// None when missing, unreadable or without both members.
std::optional<VaultBase> vault_sync_base_load();
// Logs its own failure.
void vault_sync_base_save(const VaultBase& base);

// The top-level "epoch" of a blob; 0 when absent or not JSON.
uint32_t vault_blob_epoch(std::string_view bytes);
// The entries of a blob opened with the unlocked session's key; none while
// locked, for another epoch than the session's, or when it does not open.
std::optional<std::vector<VaultEntry>> vault_blob_open_entries(std::string_view bytes);

struct EntryMergeStats {
  unsigned only_local = 0, only_cloud = 0, local_newer = 0, cloud_newer = 0;
};
std::string entry_merge_stats_text(const EntryMergeStats& s);
struct EntryMerge {
  std::vector<VaultEntry> entries;
  EntryMergeStats stats;
};
// Cloud order first (the newer of each matched pair, the cloud one on equal
// times), then the entries only this device has.
EntryMerge vault_entries_merge(const std::vector<VaultEntry>& local, const std::vector<VaultEntry>& cloud);
// Instants when both texts are RFC 3339, else byte order.
bool vault_entry_is_newer(std::string_view a, std::string_view b);

// Writes the blob beside the vault as vault.conflict-<stamp>-<tag>.json and
// emits "vault-sync-conflict"; the error when it could not be written.
core::Status vault_conflict_copy_save(const sync::SyncEmitter& emit, std::string_view bytes, std::string_view tag);

enum class SessionRefresh { Untouched, Reloaded, Locked };

using VaultSyncOutcome = core::Result<sync::SyncFileOutcome>;

// What a route call needs of the pass.
struct VaultSyncContext {
  sync::SyncManager& manager;
  sync::CloudSyncMetadata& metadata;
};

VaultSyncOutcome vault_sync_blob(VaultSyncContext& ctx, const std::string& local, const std::string& local_hash,
                                 const std::string& cloud, const std::optional<std::string>& cloud_time);
core::Result<bool> vault_blob_upload(VaultSyncContext& ctx, const std::string& blob, const std::string& hash,
                                     std::string_view reason, const std::optional<std::string>& expected);
VaultSyncOutcome vault_blob_download(const sync::SyncEmitter& emit, const std::string& cloud,
                                     const std::optional<std::string>& cloud_time,
                                     const std::optional<std::string>& expected_local_hash);

// The "Vault" kind of the sync pass.
VaultSyncOutcome vault_sync_route(sync::SyncManager& m, sync::CloudSyncMetadata& metadata);

}  // namespace quillon::vault
