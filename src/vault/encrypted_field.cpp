#include "vault/encrypted_field.h"

#include "core/json_record.h"
#include "crypto/aead.h"
#include "crypto/base64.h"
#include "vault/vault_session.h"

namespace quillon::vault {

using core::json_field;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;

namespace {

constexpr core::JsonField<EncryptedField> kEncryptedFieldFields[] = {
    json_field<&EncryptedField::nonce>("nonce", Required),
    json_field<&EncryptedField::ciphertext>("ciphertext", Required),
    json_field<&EncryptedField::keyId>("keyId", Optional, Omitted),
};
constexpr core::JsonRecordShape<EncryptedField> kEncryptedField{"struct EncryptedField", kEncryptedFieldFields};

}  // namespace

core::JsonResult<EncryptedField> encrypted_field_from_json(const core::JsonValue& v, core::JsonForm form) {
  return core::json_read_new(v, form, kEncryptedField);
}

void encrypted_field_write_json(core::JsonSink& o, const EncryptedField& f) {
  core::json_write_record<kEncryptedField>(o, f);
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
