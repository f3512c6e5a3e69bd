// The vault session: the one process-wide unlocked-vault state. While the
// vault is open it holds the vault key (only in protected form,
// crypto/key_protection.h), the decrypted entries, the content-key cache,
// the salt of a password unlock, the time of the last use, the key epoch and
// whether it was opened in two-factor mode. The vault is unlocked exactly
// when a key is held; an open writes key, salt, entries, epoch and mode in
// one step, so no reader sees a key with another vault's entries.
//
// It locks on request, at the first check after 300 idle seconds (unless
// `vaultStayUnlocked` is on or it was opened in two-factor mode), at sign-out
// and at a sign-in that switches the user. Nothing runs on a timer: the idle
// lock happens in vault_auto_lock_check, which every vault command and the
// expansion check call first. Time comes from core::clock().
//
// Locks, in the order they may nest: the entries mutex (held by an entry
// change from its snapshot through the save of vault.json, and by later
// re-keys and sync merges), then the session's reader-writer lock, then the
// settings lock (the idle check reads the settings inside its read section)
// and the recent-tap mutex (taken last, inside a lock). The session lock is
// never held across a file write, a derivation or a device. Any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "crypto/bytes.h"
#include "vault/storage/vault_entry.h"

namespace quillon::vault {

inline constexpr uint64_t kVaultIdleLockSecs = 300;

// --- Reading ------------------------------------------------------------------

// A copy of the vault key, or none while locked (or when it cannot be
// unmasked). The caller wipes it.
std::optional<crypto::Key32> vault_unlocked_key();
struct SessionEpoch {
  uint32_t epoch = 0;
  bool twofa = false;
};
SessionEpoch vault_session_epoch();
std::vector<VaultEntry> vault_entries_snapshot();
// The entries' compact JSON (the plaintext of vault.json), written under the
// read lock without copying the list.
core::Result<std::string> vault_session_entries_json();
// The salt a password unlock keeps (written into every saved vault.json).
std::optional<crypto::Bytes> vault_session_salt();
// Seconds left before the idle lock: 300 minus the whole seconds since the
// last use while a key is held and that is under 300 s ago; else 0. The same
// whether or not the session is exempt from the idle lock.
uint64_t vault_session_lock_timeout_secs();

// --- The idle lock and activity -----------------------------------------------

// Whether the vault is unlocked, locking it first when it has been idle 300
// seconds or more (whole seconds) in password mode with `vaultStayUnlocked`
// off. Does not refresh the last use.
bool vault_auto_lock_check();
// Sets the last use to now while a key is held.
void vault_session_touch();
// The expansion check's vault stage: none while locked (after the idle check);
// otherwise the entries, the use counted as activity.
std::optional<std::vector<VaultEntry>> vault_expansion_entries();
// The same for one typed word, without copying the list: whether the vault
// is unlocked and a copy of its first entry whose abbreviation equals `word`.
struct VaultExpansionHit {
  bool unlocked = false;
  std::optional<VaultEntry> entry;
};
VaultExpansionHit vault_expansion_entry(std::string_view word);
// A copy of the entry with this id; none while locked or when no entry has it.
std::optional<VaultEntry> vault_entry_copy(std::string_view id);
// Moves on with every change of the entry list (open, lock, edit, sync), so
// a reader can keep what it derived from the list until then.
uint64_t vault_entries_revision();

// --- Opening and locking --------------------------------------------------------

// The password unlock's install step: keeps the key (zeroing the caller's
// copy) and, when it could be kept, sets salt, entries, epoch, password
// mode and the last use, and empties the content-key cache and the
// password verifier. When the key cannot be kept nothing else changes and
// the answer is "key not kept, vault stays locked: <reason>".
core::Status vault_session_open_password(crypto::Key32& key, crypto::Bytes salt, std::vector<VaultEntry> entries,
                                         uint32_t epoch);
// The two-factor unlock's install step: the same without a salt, with the
// given mode.
core::Status vault_session_install(crypto::Key32& key, std::vector<VaultEntry> entries, uint32_t epoch, bool twofa);
// A ceremony's switch to its new vault key: keeps the key (zeroing the
// caller's copy) with the new epoch and mode, no salt and the last use now;
// entries, content-key cache and verifier stay. When the key cannot be kept
// the vault locks (everything wiped) and the answer says why.
core::Status vault_session_reinstall(crypto::Key32& key, uint32_t epoch, bool twofa);
// Drops the key, salt, last use, entries, content keys and verifier (each
// wiped), sets epoch 0 and password mode, and clears the recent tap. Locking
// a locked vault changes nothing visible.
void vault_lock_session();

// --- Entry changes ----------------------------------------------------------------

// Serialises the changes of the entry list, from the snapshot through the
// save of vault.json.
std::unique_lock<std::mutex> vault_entries_lock();
// The entries with the session's generation, which moves on at every open and
// lock.
struct EntriesSnapshot {
  std::vector<VaultEntry> entries;
  uint64_t generation = 0;
};
EntriesSnapshot vault_entries_snapshot_tagged();
// Puts a changed list back and sets the last use, but only into the session
// the snapshot came from (same generation, still unlocked); false otherwise.
bool vault_session_replace_entries_if(uint64_t generation, std::vector<VaultEntry> entries);
// Replaces the list and sets the last use to now, whatever the state (the
// sync's download; it checks the key itself).
void vault_session_replace_entries(std::vector<VaultEntry> entries);

// --- Content keys ------------------------------------------------------------------

// Replaces the content-key cache (keys masked, in list order) and the current
// id, but only while a key is held; the given plain keys are wiped either way.
// False when the vault was locked meanwhile.
bool vault_session_cache_install(std::vector<std::pair<std::string, crypto::Key32>>& keys,
                                 std::optional<std::string> current_id);
// The key of the first cache entry with exactly this id, unmasked; none when
// absent or it does not unmask.
std::optional<crypto::Key32> vault_session_cached_key(std::string_view key_id);
std::optional<std::string> vault_session_current_content_key_id();
// The ids in the cache, in order (diagnostics and tests).
std::vector<std::string> vault_session_cached_key_ids();

// --- The master password in two-factor mode -------------------------------------------

enum class VerifierCheck { Match, Mismatch, Missing };
// SHA-256 of the verifier's 16-byte salt followed by the password, against the
// kept digest.
VerifierCheck vault_session_verifier_check(std::string_view password);
// Replaces the verifier with one of this password (fresh 16-byte salt).
void vault_session_set_verifier(std::string_view password);
// The password a new wrap must mix in: none when two-factor mode is off;
// errors "2FA is enabled — enrolling a YubiKey requires the master password
// (the wrap must mix both factors)", "Session is missing its password
// verifier — lock and unlock the vault, then retry", "Master password does
// not match".
core::Result<std::optional<std::string>> wrap_password_check(const std::optional<std::string>& password);

// --- YubiKey flags --------------------------------------------------------------------

// Raised while a YubiKey operation waits for a touch.
std::atomic<bool>& yubikey_awaiting_tap();
// The time of the last tap verified to authorise a following command; every
// lock forgets it.
void vault_session_record_tap(core::SteadyTime at);
// Takes the recorded tap and clears it.
std::optional<core::SteadyTime> vault_session_take_tap();

// Tests: back to an empty, locked session.
void vault_session_reset_for_testing();

}  // namespace quillon::vault
