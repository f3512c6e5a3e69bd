// The vault's share in change tracking: after a successful write of
// vault.json or vault_config.json, a pending sync change of that kind is
// recorded, but only while cloud sync of the vault (`vaultCloudSyncEnabled`)
// is on; unreadable settings record nothing. Any thread.
#pragma once

#include "sync/sync_file_type.h"

namespace quillon::vault {

void vault_sync_mark_pending_if_enabled(sync::SyncFileType kind);

}  // namespace quillon::vault
