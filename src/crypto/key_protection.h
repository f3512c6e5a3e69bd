// Keys held in memory: while the vault is open, a content key is cached or
// the zcrypt key is held, the key is kept only sealed under the process's
// masking key, 32 random bytes made on first use and locked into physical
// memory (mlock) so they never reach swap; they are never written anywhere.
//
// A protected key blob is 60 bytes: the 12-byte nonce, then the AES-256-GCM
// encryption of the 32 key bytes under the masking key with its 16-byte tag.
// An empty blob means no key was kept. "Held key bytes" of exactly 32 bytes
// are taken as the key itself; any other length as a blob.
//
// When the masking key cannot be locked into memory, protection is
// unavailable for the rest of the process (logged once at ERROR, target
// "vault"): no key can be kept, so the vault cannot stay unlocked and sealed
// data stays encrypted; everything else keeps working.
//
// Any thread; the masking key is created exactly once (concurrent first
// callers wait for the one creation) and read-only afterwards.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "crypto/bytes.h"

namespace quillon::crypto {

inline constexpr size_t kProtectedKeyLen = 60;
inline constexpr std::string_view kProtectionUnavailable = "in-memory key protection unavailable";

// Creates the masking key if needed; true when protection is available.
bool memory_protection_key_cell();

// The key's protected blob, or "in-memory key protection unavailable" (or an
// encryption error).
core::Result<Bytes> memory_protection_key(const Key32& key);

// memory_protection_key for a key the caller hands over: its 32 bytes are
// zeroed in every case. A failure is logged at ERROR (target "vault") as
// "key not kept, vault stays locked: <reason>" and answered as the reason.
core::Result<Bytes> held_key_protect(Key32& key);

// The key bytes of a blob, or "in-memory key protection unavailable",
// "protected blob too short" (12 bytes or fewer), or the decryption error.
core::Result<Bytes> memory_unprotect(ByteView blob);

// The 32-byte key of held key bytes, or none; a failure is written to
// standard error only ("[Vault] DPAPI unprotect failed: <reason>", "[Vault]
// DPAPI unprotect returned wrong length: <n>").
std::optional<Key32> key32_from_held_bytes(ByteView held);

// The call that locks the masking key's pages into memory: the seam tests
// use to make it fail. nullptr is mlock.
using PageLockFn = std::function<core::Status(void* p, size_t n)>;
// Tests: forgets the masking key (unlocking and wiping it) so the next use
// creates it afresh with `lock`.
void key_protection_reset_for_testing(PageLockFn lock = nullptr);

}  // namespace quillon::crypto
