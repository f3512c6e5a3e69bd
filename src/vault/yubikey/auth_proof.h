// Fresh proof of the user's authority for the commands that change the
// vault's key material: the master password, or a tap of an enrolled key.
// A tap verified by `tap_authorize` stays good for 60 seconds and for one
// proof; every lock forgets it.
#pragma once

#include <chrono>
#include <string>

#include "core/json_value.h"
#include "core/result.h"
#include "core/strict_json.h"
#include "vault/yubikey/hmac_wrap.h"
#include "vault/yubikey/key_buses.h"

namespace quillon::vault::yubikey {

inline constexpr std::chrono::seconds kRecentTapWindow{60};

struct AuthProof {
  enum class Kind { Password, YubiKeyTap } kind = Kind::Password;
  std::string password;  // Password only
};

// {"kind": "password", "password": "..."} or {"kind": "yubi_key_tap"}; other
// members are ignored.
core::JsonResult<AuthProof> auth_proof_from_json(const core::JsonValue& v);

// Checks a proof: a password against the session's verifier (two-factor
// mode) or the stored hash; a tap by the recorded recent tap, else by a new
// re-authentication.
core::Status vault_password_proof_verify(const KeyBuses& keys, const AuthProof& proof, ChallengeTimings timings = {});

// Has the user tap an enrolled key and records the tap for the next proof.
core::Status tap_authorize(const KeyBuses& keys, ChallengeTimings timings = {});

}  // namespace quillon::vault::yubikey
