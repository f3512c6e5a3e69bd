// AES-256-GCM as every sealed value of the system uses it: a 32-byte key, a
// fresh random 12-byte nonce per encryption, the 16-byte tag appended to the
// ciphertext (so a ciphertext is always 16 bytes longer than its plaintext),
// and no associated data, except in the container form below.
//
// Every cipher failure has one fixed description: "Encryption error:
// aead::Error" and "Decryption error: aead::Error" (wrong key, altered data,
// a ciphertext shorter than the tag, a nonce that is not 12 bytes long).
// Pure functions; any thread.
#pragma once

#include "core/result.h"
#include "crypto/bytes.h"

namespace quillon::crypto {

inline constexpr size_t kNonceLen = 12;
inline constexpr size_t kTagLen = 16;
// A 32-byte key sealed under another: 32 bytes of ciphertext and the tag.
inline constexpr size_t kSealedKeyLen = kKeyLen + kTagLen;

inline constexpr std::string_view kEncryptionFailed = "Encryption error: aead::Error";
inline constexpr std::string_view kDecryptionFailed = "Decryption error: aead::Error";

struct Sealed {
  Bytes nonce;       // 12 bytes
  Bytes ciphertext;  // plaintext length + 16 (the tag last)
};

core::Result<Sealed> aes_gcm_seal(ByteView plaintext, const Key32& key);
core::Result<Bytes> aes_gcm_open(ByteView ciphertext, ByteView nonce, const Key32& key);

// The container form: the caller's nonce, and associated data bound to the
// ciphertext (changing any byte of it makes the open fail).
core::Result<Bytes> aes_gcm_encrypt_with(ByteView plaintext, const Key32& key, ByteView nonce, ByteView aad);
core::Result<Bytes> aes_gcm_decrypt_with(ByteView ciphertext, const Key32& key, ByteView nonce, ByteView aad);

// A key wrapped under another key: a 12-byte nonce and 48 bytes.
core::Result<Sealed> key_seal32(const Key32& key, const Key32& wrapping_key);
// The wrapped key back: aes_gcm_open's error unchanged, or "Unwrapped key has
// wrong length" when the plaintext is not 32 bytes.
core::Result<Key32> wrapped_key_open(ByteView ciphertext, ByteView nonce, const Key32& wrapping_key);

// Bytes from the system's secure random source (nonces, salts, keys).
core::Status random_fill(std::span<uint8_t> out);
Bytes random_bytes(size_t n);
// A new random key (content keys, vault keys).
Key32 random_key_32();

}  // namespace quillon::crypto
