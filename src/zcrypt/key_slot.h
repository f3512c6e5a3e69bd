// The zcrypt key slot: the account's 32-byte zcrypt key, handed out by the
// backend after sign-in, held only here and only in protected form (a masked
// blob, crypto/key_protection.h) together with its id ("nk:..."), for as long
// as the user stays signed in. Nothing on disk records it: after a restart
// the slot is empty until the next fetch.
//
// Invariant: key and id are both present or both absent. Every plain copy
// made while installing or reading the key is zeroed before it is released.
// One lock guards the slot; callers get copies, so sealing and opening run
// outside it. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "crypto/bytes.h"

namespace quillon::zcrypt {

// The key, unmasked into a copy the caller wipes; none when no key is held or
// it cannot be unmasked (logged at ERROR, target "zcrypt").
std::optional<crypto::Key32> zcrypt_key();
std::optional<std::string> zcrypt_key_id();
bool zcrypt_key_present();

// The slot's epoch: it moves on with every clear, so a fetch that began
// for an account that has ended since cannot put that account's key here.
uint64_t zcrypt_key_epoch();

// Replaces the held key and id and answers true; false, with the slot as it
// was, when the key comes from a fetch that began at `fetched_at` and the
// slot was cleared since (INFO "zcrypt": "a key fetched for an account that
// has ended was dropped") or when the key cannot be protected (ERROR
// "zcrypt": "key not kept, sealed data stays encrypted: <reason>"). The
// caller's key is zeroed either way.
bool zcrypt_key_install(const std::string& key_id, crypto::Key32& key,
                        std::optional<uint64_t> fetched_at = std::nullopt);

// Empties the slot, moves its epoch on and clears the fetch-attempted flag;
// logs INFO "zcrypt" "Z-Crypt key cleared from memory" only when a key had
// been held (sign-out, another user signing in).
void zcrypt_key_clear();

// Whether a notes-key fetch was attempted since the slot was last cleared.
std::atomic<bool>& zcrypt_fetch_attempted();

}  // namespace quillon::zcrypt
