// EncryptedField: the sealed part of a record (a locked note or folder, an
// unprotected password), carried by its owner under the member "encrypted".
//
//   nonce       text, required   base64 of the 12-byte AES-GCM nonce
//   ciphertext  text, required   base64 of the AES-256-GCM ciphertext of the
//                                owner's JSON payload, tag appended; no
//                                associated data
//   keyId       text, optional   the key that sealed it: "dek:..." a content
//                                key, "nk:..." the zcrypt key; none (missing or
//                                null, left out when written) the vault key
//
// A field with a key id opens only with that exact key from the unlocked
// session's content-key cache; a named key never falls back to the vault key.
// Any thread.
#pragma once

#include <optional>
#include <string>

#include "core/json_read.h"
#include "core/json_sink.h"
#include "core/result.h"
#include "crypto/bytes.h"

namespace quillon::vault {

struct EncryptedField {
  std::string nonce;
  std::string ciphertext;
  std::optional<std::string> keyId;
  bool operator==(const EncryptedField&) const = default;
};

core::JsonResult<EncryptedField> encrypted_field_from_json(const core::JsonValue& v, core::JsonForm form);
void encrypted_field_write_json(core::JsonSink& out, const EncryptedField& f);

// A fresh nonce each time. Error: "Encryption error: ...".
core::Result<EncryptedField> encrypted_field_seal(const crypto::Key32& key, const std::optional<std::string>& key_id,
                                                  crypto::ByteView payload);
// The key that opens the field: the cached content key of its id (none when
// absent or not unmaskable), or the fallback when it names none.
std::optional<crypto::Key32> encrypted_field_key(const EncryptedField& f, const crypto::Key32& fallback);
// Errors: "Base64 decode error: ...", "Decryption error: ..." (a nonce that is
// not 12 bytes too).
core::Result<crypto::Bytes> encrypted_field_decrypt(const EncryptedField& f, const crypto::Key32& key);
// Key resolution, then decryption; an unresolvable key is "Content key
// '<keyId>' not available in this session".
core::Result<crypto::Bytes> encrypted_field_open(const EncryptedField& f, const crypto::Key32& fallback);

}  // namespace quillon::vault
