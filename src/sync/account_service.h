// Sync's part of the account: the synced data files, its state and caches,
// the settings merge's base and its copy, the local backups, and the files of
// an older version that the account still owns.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::sync {

void sync_account_wire();

}  // namespace quillon::sync
