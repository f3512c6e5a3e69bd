// Turning two-factor mode on and off. Each is a ceremony that replaces the
// vault key: the open vault's entries are sealed under the new key in
// vault.json with the next epoch, the wraps that can be re-made for it are
// (the PIV wraps without the card, else one challenge-response wrap with a
// touch), the content keys follow, and the session goes on under the new
// key. Wraps not re-made keep their epoch and are stale from then on.
//
// On: a new random key that only wraps mixing in the master password hold;
// the password must match (or, on a vault with no master password, becomes
// it: at least 4 bytes). Off: the key derived again from the password and the
// salt, the password checked against the session's verifier.
//
// A failure before the first save changes nothing on disk; when vault.json
// cannot be written after vault_config.json was saved, the previous
// vault_config.json is written back. Blocking; the commands run on the
// blocking pool. Log target "vault/2fa".
#pragma once

#include <string>

#include "core/json_text.h"
#include "core/result.h"
#include "vault/twofa/twofa_report.h"
#include "vault/yubikey/hmac_wrap.h"
#include "vault/yubikey/key_buses.h"

namespace quillon::vault {

core::Result<TwofaReport> twofa_enable_task(const yubikey::KeyBuses& keys, const std::string& password,
                                            yubikey::ChallengeTimings timings = {});
core::Result<TwofaReport> twofa_disable_task(const yubikey::KeyBuses& keys, const std::string& password,
                                             yubikey::ChallengeTimings timings = {});

// The commands: "Vault must be unlocked", the task, the report as JSON.
// Enabling starts the YubiKey watcher after a success.
core::Result<core::JsonText> cmd_vault_twofa_enable(const yubikey::KeyBuses& keys, const std::string& password);
core::Result<core::JsonText> cmd_vault_twofa_disable(const yubikey::KeyBuses& keys, const std::string& password);

}  // namespace quillon::vault
