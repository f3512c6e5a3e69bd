// Whether the cloud already holds a vault for the signed-in account: the
// "cloudVaultExists" of sync_state.json (true only when stored and true),
// read on first use into a three-state cache (unknown, no, yes). The end of
// every sign-in resets the cache to unknown; a sync pass stores what it
// learned from the cloud metadata. Any thread.
#pragma once

namespace quillon::sync {

bool cloud_vault_exists_cached();
void cloud_vault_exists_cache_reset();
void cloud_vault_exists_cache_store(bool cloud_vault_exists);

}  // namespace quillon::sync
