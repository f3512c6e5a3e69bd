// Whether the cloud already holds a vault for the signed-in account: the
// `cloudVaultExists` member of sync_state.json (true only when stored and
// true), read on first use into a three-state cache (unknown, false, true).
// The end of every sign-in resets the cache to unknown; a sync pass stores
// what it learned. Read-only here: the file is written by the sync feature.
// Any thread.
#pragma once

namespace quillon::sync {

bool sync_enabled_cached();
void sync_enabled_cache_reset();
void sync_enabled_cache_store(bool cloud_vault_exists);

}  // namespace quillon::sync
