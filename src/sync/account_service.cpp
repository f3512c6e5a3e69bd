#include "sync/account_service.h"

#include "account/account_context.h"
#include "sync/sync_file_type.h"

namespace quillon::sync {

using account::Service;

void sync_account_wire() {
  Service s{.name = "sync"};
  // The synced data files; the vault's live in its own per-account folder.
  for (int i = 0; i < kSyncFileTypeCount; ++i) {
    auto t = static_cast<SyncFileType>(i);
    if (t == SyncFileType::Vault || t == SyncFileType::VaultConfig) continue;
    s.files.emplace_back(sync_file_type_file_name(t));
    // The library's documents carry no ownerId.
    if (t != SyncFileType::Papers && t != SyncFileType::ReferenceFolders)
      s.stamped.emplace_back(sync_file_type_file_name(t));
  }
  // holy_snippets.json and pending_changes.json: what an older version
  // synced and queued; nothing reads them now, and they stay the account's.
  for (const char* name : {"tombstones.json", "sync_state.json", "sync_cache.json", "settings_sync_base.json",
                           "settings_sync_base.copy.json", "settings_sync_key_times.json", "holy_snippets.json", "pending_changes.json"})
    s.files.emplace_back(name);
  s.folders = {"sync_backups"};
  account::service_register(std::move(s));
}

}  // namespace quillon::sync
