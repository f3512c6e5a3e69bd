// The bodies of the vault's front-end commands: status, create, unlock, lock
// and reset of the vault, and the four entry commands. The command table
// applies the sign-in gate ("Not authenticated") before every body but the
// status, which answers an all-false status to a signed-out caller. Entry
// results are in the display form (passwords "********"); no answer ever
// carries a password.
//
// Create and unlock derive a key with Argon2id (64 MiB, four passes) and
// answer only when it is done. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "core/result.h"
#include "crypto/bytes.h"
#include "vault/storage/vault_entry.h"

namespace quillon::vault {

inline constexpr std::string_view kVaultIsLocked = "Vault is locked";

struct VaultStatus {
  bool exists = false;
  bool unlocked = false;
  uint64_t entry_count = 0;
  uint64_t lock_timeout_secs = 0;
  bool has_yubikey_wraps = false;
  bool has_password = false;
  bool yubikey_present = false;
  bool yubikey_awaiting_tap = false;
  uint64_t yubikey_wrap_count = 0;
  bool cloud_vault_exists = false;
  bool twofa_enabled = false;
  std::vector<std::string> stale_wrap_labels;
};

// May lock an idle vault first. `signed_in`: the sign-in gate's answer.
VaultStatus vault_get_status(bool signed_in);
// The snake_case JSON object, keys in the order of the record.
std::string vault_status_json(const VaultStatus& status);
// The command: the status for the gate's current answer.
core::JsonText vault_get_status_reply();

core::Status vault_create(const std::string& password, std::optional<bool> force);
// The masked entries as display JSON.
core::Result<core::JsonText> vault_unlock(const std::string& password);
// vault_unlock with the vault key derived by `derive` from the password and
// the config's salt instead of Argon2id (benchmarks time what follows the
// derivation with it).
using VaultKeyDerivation = core::Result<crypto::Key32> (*)(crypto::ByteView password, crypto::ByteView salt);
core::Result<core::JsonText> vault_unlock_derived(const std::string& password, VaultKeyDerivation derive);
void vault_lock();
core::Status vault_reset();

core::Result<core::JsonText> vault_get_all_entries();
core::Result<core::JsonText> vault_create_entry(const VaultEntryCreate& entry);
core::Result<core::JsonText> vault_update_entry(const std::string& id, const VaultEntryUpdate& update);
core::Status vault_delete_entry(const std::string& id);

}  // namespace quillon::vault
