// The master-password hash of vault_config.json (`password_hash`): a PHC
// string of Argon2id (v=19, m=65536 KiB, t=4, p=4, 32-byte output, fresh
// 16-byte salt). It only tells a wrong password from damaged data at unlock;
// the vault key is derived from the separate `salt`, never from this hash.
//
// A stored hash is weak when its text does not parse, or its memory is under
// 65536 KiB or its iterations under 4 (lanes and algorithm are not looked
// at). A password unlock of a vault with a weak or missing hash starts the
// thread "vault-hash-upgrade", which re-hashes the password and saves the new
// hash under the config lock (log target "vault"); its password copy is
// zeroed when it ends. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "core/thread_group.h"

namespace quillon::vault {

struct VaultMaterial {
  std::string password_hash;  // the PHC string
  std::string salt;           // standard padded base64 of 32 random bytes
};
// Error: the hashing error.
core::Result<VaultMaterial> vault_create_material(std::string_view password);

bool password_hash_needs_upgrade(std::string_view phc);

// The upgrade's body (what the thread runs); zeroes the password copy it is
// given when it ends.
void vault_password_hash_upgrade(std::string& password);
// Starts the thread with a copy of the password; a thread that cannot start
// is logged (WARN "password-hash upgrade: thread spawn failed: <reason>").
void vault_password_hash_upgrade_start(std::string_view password);
// The upgrades' threads (tests and shutdown wait for them).
core::ThreadGroup& vault_password_hash_upgrade_threads();

}  // namespace quillon::vault
