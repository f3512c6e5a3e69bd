#include "vault/encrypted_field.h"

#include "crypto/aead.h"
#include "crypto/base64.h"
#include "vault/vault_session.h"

namespace quillon::vault {

using core::JsonStatus;
using core::JsonValue;

core::JsonResult<EncryptedField> encrypted_field_from_json(const JsonValue& v, core::JsonForm form) {
  static constexpr std::string_view kFields[] = {"nonce", "ciphertext", "keyId"};
  static const core::JsonRecordShape kShape{"struct EncryptedField", kFields, 0b011};
  EncryptedField f;
  auto s = core::json_read_record(v, form, kShape, [&](size_t i, const JsonValue& m) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store(f.nonce, core::json_string(m));
      case 1: return core::json_store(f.ciphertext, core::json_string(m));
      default: return core::json_store(f.keyId, core::json_opt_string(m));
    }
  });
  if (!s) return std::move(s).take_error();
  return f;
}

void encrypted_field_write_json(core::JsonSink& o, const EncryptedField& f) {
  o.begin_object();
  o.member("nonce", f.nonce);
  o.member("ciphertext", f.ciphertext);
  if (f.keyId) o.member("keyId", *f.keyId);
  o.end_object();
}

core::Result<EncryptedField> encrypted_field_seal(const crypto::Key32& key, const std::optional<std::string>& key_id,
                                                  crypto::ByteView payload) {
  auto sealed = crypto::aes_gcm_seal(payload, key);
  if (!sealed) return core::err(sealed.error());
  return EncryptedField{crypto::base64_encode(sealed->nonce), crypto::base64_encode(sealed->ciphertext), key_id};
}

std::optional<crypto::Key32> encrypted_field_key(const EncryptedField& f, const crypto::Key32& fallback) {
  if (!f.keyId) return fallback;
  return vault_session_cached_key(*f.keyId);
}

core::Result<crypto::Bytes> encrypted_field_decrypt(const EncryptedField& f, const crypto::Key32& key) {
  auto nonce = crypto::base64_decode(f.nonce);
  if (!nonce) return core::err(nonce.error());
  auto ciphertext = crypto::base64_decode(f.ciphertext);
  if (!ciphertext) return core::err(ciphertext.error());
  return crypto::aes_gcm_open(*ciphertext, *nonce, key);
}

core::Result<crypto::Bytes> encrypted_field_open(const EncryptedField& f, const crypto::Key32& fallback) {
  auto key = encrypted_field_key(f, fallback);
  if (!key) return core::err("Content key '" + f.keyId.value_or("") + "' not available in this session");
  crypto::WipeOnExit wipe_key(*key);
  return encrypted_field_decrypt(f, *key);
}

}  // namespace quillon::vault
