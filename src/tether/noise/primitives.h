// The cryptographic functions of the Noise protocol suite
// "25519_ChaChaPoly_BLAKE2s", on OpenSSL:
//   DH      X25519 (RFC 7748); keys and shared secrets are 32 bytes
//   cipher  ChaCha20-Poly1305 (RFC 8439); the 12-byte nonce is 4 zero bytes
//           followed by the 64-bit counter in little-endian order; 16-byte tag
//   hash    BLAKE2s-256, with HMAC (RFC 2104, 64-byte blocks) and the HKDF of
//           RFC 5869 with the chaining key as salt and empty info
// Secret intermediate values are wiped before they are released. Pure
// functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/result.h"
#include "crypto/bytes.h"

namespace quillon::tether::noise {

using crypto::ByteView;
using crypto::Bytes;

inline constexpr size_t kDhLen = 32;
inline constexpr size_t kHashLen = 32;
inline constexpr size_t kCipherKeyLen = 32;
inline constexpr size_t kTagLen = 16;
// The longest Noise message, handshake or transport.
inline constexpr size_t kMaxMessageLen = 65535;

using Key = std::array<uint8_t, 32>;
using Hash = std::array<uint8_t, kHashLen>;

// The private key as the library holds it, made once per key pair so that
// each agreement costs one scalar multiplication.
struct PrivateKeyHandle;

struct KeyPair {
  Key private_key{};
  Key public_key{};
  std::shared_ptr<const PrivateKeyHandle> handle;
  void wipe() {
    crypto::secure_zero(private_key.data(), private_key.size());
    handle.reset();
  }
};

// A fresh key pair from the system's secure random source.
core::Result<KeyPair> dh_generate();
// The key pair of a given private key.
core::Result<KeyPair> dh_from_private(const Key& private_key);
// X25519 of our private key and their public key. Fails for a public key
// whose shared secret is all zeros (a small-order point).
core::Result<Key> dh(const KeyPair& ours, const Key& public_key);
// The same for two static keys: the agreement with a peer is the same for
// every handshake, so it is computed once per key pair and peer and kept
// (wiped) with the private key. A key pair without a handle computes it.
core::Result<Key> dh_static(const KeyPair& ours, const Key& public_key);

// ChaCha20-Poly1305 under key `k` with the counter nonce `n`; the ciphertext
// carries the tag. Decryption fails with "decrypt failed" for a wrong key, an
// altered message or associated data.
core::Result<Bytes> aead_encrypt(const Key& k, uint64_t n, ByteView ad, ByteView plaintext);
// The same, appending the ciphertext to `out` (a handshake message is built
// in one buffer); `out` is unchanged on failure.
core::Status aead_encrypt_append(const Key& k, uint64_t n, ByteView ad, ByteView plaintext, Bytes& out);
core::Result<Bytes> aead_decrypt(const Key& k, uint64_t n, ByteView ad, ByteView ciphertext);
// The same in place, for the transport's large messages: seals the `len`
// bytes at `data` and writes the tag after them (the caller leaves kTagLen
// bytes of room); opens the `len` bytes at `data` (tag included) and answers
// the plaintext's length. A message that fails to open is wiped.
core::Status aead_seal_in_place(const Key& k, uint64_t n, ByteView ad, uint8_t* data, size_t len);
core::Result<size_t> aead_open_in_place(const Key& k, uint64_t n, ByteView ad, uint8_t* data, size_t len);

// BLAKE2s-256 of the concatenation of `a` and `b`.
Hash hash(ByteView a, ByteView b = {});
Hash hmac(ByteView key, ByteView data);
// HKDF with two and three outputs.
void hkdf(const Hash& chaining_key, ByteView input, Hash& out1, Hash& out2);
void hkdf(const Hash& chaining_key, ByteView input, Hash& out1, Hash& out2, Hash& out3);

}  // namespace quillon::tether::noise
