// The cryptography of auth.dat: an Argon2id key from a secret and a salt,
// AES-256-GCM sealing with a fresh 12-byte nonce, and strict standard base64.
// Error texts carry the prefixes the callers pass on unchanged. Pure
// functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quillon::auth {

using Bytes = std::vector<uint8_t>;
using Key32 = std::array<uint8_t, 32>;

inline constexpr size_t kGcmNonceLen = 12;
inline constexpr size_t kGcmTagLen = 16;

// Argon2id v0x13, 65536 KiB, 4 iterations, 4 lanes, 32 bytes. Error:
// "Key derivation failed: " + cause.
core::Result<Key32> argon2id_derive_key(std::string_view secret, std::string_view salt);

struct Sealed {
  std::array<uint8_t, kGcmNonceLen> nonce{};
  Bytes ciphertext;  // with the 16-byte tag appended
};
// Error: "Encryption error: " + cause.
core::Result<Sealed> aes_gcm_seal(const Key32& key, std::string_view plaintext);
// Error: "Decryption error: aead::Error" when the tag does not match (the
// text carries no detail by design).
core::Result<std::string> aes_gcm_open(const Key32& key, const uint8_t* nonce, const uint8_t* data, size_t len);

std::string base64_encode(const Bytes& bytes);
// Canonical padded text only; no white space. Error: "Base64 decode error: "
// + "Invalid symbol <byte>, offset <n>." / "Invalid padding" / "Invalid
// input length".
core::Result<Bytes> base64_decode(std::string_view text);

}  // namespace quillon::auth
