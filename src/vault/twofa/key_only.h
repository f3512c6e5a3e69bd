// Changing which keys open a vault without turning two-factor mode on:
//
// - The move to a YubiKey-only vault: the master password stops opening it
//   and an enrolled key (a current PIV wrap that needs no password, or a
//   challenge-response key enrolled now) becomes the only way in. The vault
//   key and vault.json stay exactly as they are; only `password_hash` and
//   `salt` leave vault_config.json, and `yubikeyVaultEnabled` is set. Refused
//   in two-factor mode.
// - Retiring the challenge-response keys in favour of the PIV keys: a
//   ceremony (twofa/ceremony.h) that replaces the vault key (next epoch),
//   re-makes only the PIV wraps, and keeps the mode; every challenge-response
//   wrap is stale afterwards.
//
// Both take a proof of the user's authority, checked before any work (a
// YubiKey-only vault takes only a tap, a two-factor vault only a password).
// Blocking; the commands run on the blocking pool. Log target "vault/piv".
#pragma once

#include <optional>
#include <string>

#include "core/json_text.h"
#include "core/result.h"
#include "vault/twofa/twofa_report.h"
#include "vault/yubikey/auth_proof.h"
#include "vault/yubikey/hmac_wrap.h"
#include "vault/yubikey/key_buses.h"

namespace quillon::vault {

// The wrap info of the PIV wrap that now opens the vault, or of the new
// challenge-response wrap.
core::Result<nlohmann::ordered_json> migrate_from_password_task(const yubikey::KeyBuses& keys, const std::string& label,
                                                                bool piv, yubikey::ChallengeTimings timings = {});
core::Result<TwofaReport> retire_hmac_task(const yubikey::KeyBuses& keys, const yubikey::AuthProof& proof);

// The commands: "Vault must be unlocked", the proof check ("Auth verify task
// failed: " when it cannot run), the body. The migration starts the
// YubiKey watcher after a success.
core::Result<nlohmann::ordered_json> cmd_vault_yubikey_migrate_from_password(const yubikey::KeyBuses& keys,
                                                                             const std::string& label,
                                                                             const yubikey::AuthProof& auth,
                                                                             std::optional<bool> piv,
                                                                             yubikey::ChallengeTimings timings = {});
core::Result<core::JsonText> cmd_vault_retire_hmac_wraps(const yubikey::KeyBuses& keys, const yubikey::AuthProof& auth,
                                                         yubikey::ChallengeTimings timings = {});

}  // namespace quillon::vault
