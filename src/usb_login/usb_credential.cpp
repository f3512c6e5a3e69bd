#include "usb_login/usb_credential.h"

#include <openssl/sha.h>

#include <nlohmann/json.hpp>

#include "app/store_files.h"
#include "core/env.h"
#include "crypto/aead.h"
#include "crypto/argon2.h"
#include "crypto/base64.h"

namespace quillon::usb_login {

namespace {

std::string hex(const uint8_t* data, size_t len) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (size_t i = 0; i < len; ++i) {
    out += kHex[data[i] >> 4];
    out += kHex[data[i] & 15];
  }
  return out;
}

}  // namespace

std::string usb_key_hash(const std::string& secret) {
  uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const uint8_t*>(secret.data()), secret.size(), digest);
  return hex(digest, sizeof digest);
}

UsbKeySecret usb_key_secret_make() {
  auto bytes = app::random_bytes_32();
  UsbKeySecret s;
  s.secret = hex(bytes.data(), bytes.size());
  s.key_hash = usb_key_hash(s.secret);
  return s;
}

core::Result<std::string> usb_credential_seal(const std::string& volume_identity, const CredentialPayload& payload) {
  auto salt = app::random_bytes_32();
  auto key = crypto::argon2id_derive_key(crypto::as_bytes(volume_identity), salt);
  if (!key) return core::err(key.error());
  nlohmann::ordered_json plain;
  plain["v"] = 1;
  plain["key"] = payload.key;
  plain["email"] = payload.email;
  plain["label"] = payload.label;
  std::string plaintext;
  try {
    plaintext = plain.dump();
  } catch (const std::exception& e) {
    return core::err(std::string("Serialize failed: ") + e.what());
  }
  auto sealed = crypto::aes_gcm_seal(crypto::as_bytes(plaintext), *key);
  crypto::wipe(*key);
  crypto::wipe(plaintext);
  if (!sealed) return core::err(sealed.error());
  nlohmann::ordered_json envelope;
  envelope["version"] = 1;
  envelope["salt"] = crypto::base64_encode(salt);
  envelope["nonce"] = crypto::base64_encode(sealed->nonce);
  envelope["data"] = crypto::base64_encode(sealed->ciphertext);
  return envelope.dump(2);
}

core::Status usb_credential_write(const UsbVolume& volume, const CredentialPayload& payload) {
  auto text = usb_credential_seal(usb_volume_identity(volume), payload);
  if (!text) return core::err(text.error());
  auto path = usb_key_file_path(volume.root);
  if (!path.has_parent_path() || !path.has_filename()) return core::err("Invalid credential path");
  auto folder = path.parent_path();
  if (auto st = core::env().create_dirs(folder, core::kPrivateDirMode); !st)
    return core::err("Failed to create " + folder.string() + ": " + st.error());
  if (auto st = core::env().write_file_atomic(path, *text); !st)
    return core::err("Failed to write credential: " + st.error());
  return {};
}

}  // namespace quillon::usb_login
