// Opening the vault with a security key: the two-factor unlock (the master
// password and a tap together) and the tap alone, which is how a vault
// without a master password (YubiKey-only) opens here.
//
// Both try only the wraps of the stored epoch, raise the awaiting-tap flag
// and emit "yubikey-awaiting-tap" while they wait, then "vault-unlocked" and
// install the session, or "yubikey-tap-timeout" when the key step failed.
// The tap unlock is started by vault_yubikey_start_unlock_challenge, which
// answers at once (null, or why nothing started) and runs the wait on the
// blocking pool; its failure text rides on "yubikey-tap-timeout" as the
// payload. Log targets "vault/yubikey" and "vault/2fa".
#pragma once

#include <string>

#include "core/json_text.h"
#include "core/result.h"
#include "vault/yubikey/hmac_wrap.h"
#include "vault/yubikey/key_buses.h"

namespace quillon::vault {

inline constexpr std::string_view kTwofaWrongKeyOrPassword =
    "Invalid password \u2014 or this YubiKey is not enrolled for this vault";

// The entries in display form, or the failure text.
core::Result<core::JsonText> twofa_unlock_task(const yubikey::KeyBuses& keys, const std::string& password,
                                               yubikey::ChallengeTimings timings = {});
// "Vault is already unlocked", else the task.
core::Result<core::JsonText> cmd_vault_unlock_twofa(const yubikey::KeyBuses& keys, const std::string& password);

// The tap unlock's body: opens and installs the session, or answers why not
// (events as above).
core::Status yubikey_tap_unlock_task(const yubikey::KeyBuses& keys, yubikey::ChallengeTimings timings = {});
// Answers, in this order: "Vault is already unlocked"; "2FA is enabled —
// unlock with your master password and a tap (vault_unlock_twofa)"; "Cannot
// load vault config: <error>"; "No YubiKey wraps configured"; "No YubiKey
// detected" when no key is plugged in; otherwise null, after queuing the tap
// unlock on the blocking pool (once: a call while one waits starts nothing
// more).
core::Status cmd_yubikey_start_unlock_challenge(const yubikey::KeyBuses& keys, yubikey::ChallengeTimings timings = {});

}  // namespace quillon::vault
