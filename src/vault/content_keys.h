// Content keys: random 32-byte keys that seal locked notes and folders, kept
// in vault_config.json only wrapped under the vault key (ContentKey records,
// ids "dek:" + UUID v4; the zcrypt key's wrap carries its own "nk:" id). When
// the vault key changes the few content keys are re-wrapped and the sealed
// items stay as they are; rotation makes a new content key and re-seals them.
//
// The unlocked session caches every record that unwraps (masked) and names
// the current content key: of the "dek:" keys, the greatest (createdAt,
// keyId) as byte strings, the later in the list on a full tie. New seals use
// the current content key with its id, or the vault key with no id when
// there is none.
//
// Every change of `contentKeys` is a load-change-save under the config lock.
// Log target "vault/2fa". Any thread; the notes store's lock (in the walks)
// may be held while the session lock is taken, never the reverse.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "crypto/bytes.h"
#include "vault/storage/vault_config.h"

namespace quillon::vault {

// "dek:" followed by a new random UUID v4, 40 characters.
std::string content_key_id_new();

struct UnwrappedKey {
  std::string key_id;
  crypto::Key32 key;
};
// Every record that unwraps under the vault key, in list order, and the
// number that did not (each logged at WARN).
struct UnwrapResult {
  std::vector<UnwrappedKey> keys;
  size_t failed = 0;
};
UnwrapResult content_keys_unwrap_all(const std::vector<ContentKey>& records, const crypto::Key32& vault_key);
// The current key's id among the unwrapped keys (never an "nk:" one).
std::optional<std::string> content_key_pick_current(const std::vector<UnwrappedKey>& keys,
                                                    const std::vector<ContentKey>& records);
// Installs the cache (the given plain keys are wiped); false when the vault
// was locked meanwhile.
bool content_key_cache_install(std::vector<UnwrappedKey>& keys, std::optional<std::string> current_id);
// Unwraps the stored records under the session's key and installs them;
// silently does nothing while locked or when the config cannot be loaded.
void content_key_cache_reload();
// The current content key and its id, unmasked; none when there is none.
std::optional<std::pair<std::string, crypto::Key32>> content_key_current();

// The key new seals use: the current content key with its id, else the vault
// key with no id; none while locked.
struct SealingKey {
  crypto::Key32 key;
  std::optional<std::string> key_id;
};
std::optional<SealingKey> vault_sealing_key();

// Re-wraps, in place, the records that unwrap under the old key and not the
// new one (new nonce, the given epoch, createdAt now). Records already under
// the new key are left alone; records under neither are counted failed and
// logged. The caller saves the config and reloads the cache.
struct RewrapCounts {
  size_t rewrapped = 0;
  size_t failed = 0;
};
RewrapCounts content_keys_rewrap(std::vector<ContentKey>& records, const crypto::Key32& old_key,
                                 const crypto::Key32& new_key, uint32_t epoch);

// A new content key: appended, saved, made current, and every locked item
// re-sealed under it ("rotate" walk). Errors: "Vault is locked", or the first
// error of loading, sealing, saving or the walk unchanged (the new key then
// stays saved and current).
struct RotateReport {
  std::string new_key_id;
  size_t notes_rotated = 0;
  size_t folders_rotated = 0;
  size_t already_current = 0;
  size_t failed = 0;
};
core::Result<RotateReport> content_key_rotate();

// After every unlock, on the unlocking thread, once the session holds the
// key: bootstraps the first content key, wraps the held zcrypt key, unwraps
// and caches the keys, migrates locked items sealed with the vault key itself
// onto the current content key, and folds plaintext extras of locked notes.
// Never fails the unlock: its failures are logged.
void content_keys_unlock_pass();

}  // namespace quillon::vault
