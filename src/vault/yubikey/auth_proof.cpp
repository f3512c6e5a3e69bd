#include "vault/yubikey/auth_proof.h"

#include <array>

#include "core/clock.h"
#include "core/json_read.h"
#include "crypto/argon2.h"
#include "vault/storage/vault_config.h"
#include "vault/storage/vault_data.h"
#include "vault/vault_session.h"
#include "vault/yubikey/unlock.h"

namespace quillon::vault::yubikey {

core::JsonResult<AuthProof> auth_proof_from_json(const core::JsonValue& v) {
  if (!v.is_object()) return core::json_invalid_type(v, "internally tagged enum AuthProof");
  const core::JsonValue* kind = v.find("kind");
  // The tag names the variant; without it there is no value to read.
  if (!kind) return core::JsonError{"value is missing", core::json_judged_index(v)};
  auto name = core::json_string(*kind);
  if (!name) return name.error();
  AuthProof proof;
  if (name.value() == "yubi_key_tap") {
    proof.kind = AuthProof::Kind::YubiKeyTap;
    return proof;
  }
  if (name.value() != "password") {
    static constexpr std::array<std::string_view, 2> kKinds{"password", "yubi_key_tap"};
    return core::json_unknown_variant(name.value(), kKinds, core::json_judged_index(*kind));
  }
  const core::JsonValue* password = v.find("password");
  if (!password) return core::json_missing_field("password", core::json_judged_index(v));
  auto text = core::json_string(*password);
  if (!text) return text.error();
  proof.password = std::move(text.value());
  return proof;
}

core::Status vault_password_proof_verify(const KeyBuses& keys, const AuthProof& proof, ChallengeTimings timings) {
  const bool twofa = vault_stored_epoch().twofa;
  if (proof.kind == AuthProof::Kind::YubiKeyTap) {
    if (twofa) return core::err("2FA is enabled — authorize with your master password");
    // Taken (and so cleared) whether or not it is still fresh.
    auto tapped = vault_session_take_tap();
    if (tapped && core::clock().now() - *tapped < kRecentTapWindow) return core::ok_status();
    auto config = vault_config_load();
    if (!config) return core::err("Cannot load vault config: " + config.error());
    return vault_yubikey_reauth(keys, config.value(), timings);
  }
  if (twofa) {
    switch (vault_session_verifier_check(proof.password)) {
      case VerifierCheck::Missing:
        return core::err("Session is missing its password verifier — lock and unlock the vault, then retry");
      case VerifierCheck::Mismatch: return core::err("Master password does not match");
      case VerifierCheck::Match: return core::ok_status();
    }
  }
  auto config = vault_config_load();
  if (!config) return core::err("Cannot load vault config: " + config.error());
  if (!config.value().password_hash) return core::err("Vault has no master password set; cannot verify password proof");
  if (!crypto::argon2_phc_verify(proof.password, *config.value().password_hash))
    return core::err("Master password does not match");
  return core::ok_status();
}

core::Status tap_authorize(const KeyBuses& keys, ChallengeTimings timings) {
  if (vault_stored_epoch().twofa) return core::err("2FA is enabled — authorize with your master password instead of a tap");
  auto config = vault_config_load();
  if (!config) return core::err("Cannot load vault config: " + config.error());
  if (auto st = vault_yubikey_reauth(keys, config.value(), timings); !st) return st;
  vault_session_record_tap(core::clock().now());
  return core::ok_status();
}

}  // namespace quillon::vault::yubikey
