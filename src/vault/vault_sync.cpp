#include "vault/vault_sync.h"

#include "settings/store/settings_store.h"
#include "sync/sync_record_change.h"

namespace quillon::vault {

void vault_sync_mark_pending_if_enabled(sync::SyncFileType kind) {
  auto s = settings::settings_snapshot();
  if (!s || !(*s)->vaultCloudSyncEnabled) return;
  sync::sync_record_change(kind);
}

}  // namespace quillon::vault
