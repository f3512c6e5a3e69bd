// Key certificates: each tether run binds its fresh X25519 session key to
// this device's fingerprint and a time with a signature of the device key
// (Ed25519, RFC 8032, pure and deterministic). The other devices of the
// account verify it before they pin a device key or trust a session key.
//
// Certificate message (62 + n bytes, n = the device id's UTF-8 length):
//   offset  size  content
//   0       20    "zorva-tether-cert-v1"
//   20      1     0x00
//   21      n     the device id (the device fingerprint text)
//   21+n    1     0x00
//   22+n    32    the session public key (X25519), raw
//   54+n    8     cert_at, unsigned 64-bit big-endian (Unix milliseconds)
//
// A certificate holds at a time `now` when the device key and the session
// key decode to 32 bytes, the signature to exactly 64, |now - cert_at| is at
// most 24 hours, and the signature verifies over the message with a
// canonical S (below the group order). Verification never logs.
// Pure functions (the signing seed is wiped after use); any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "crypto/bytes.h"
#include "tether/api/peer.h"
#include "tether/identity/key_text.h"

namespace quillon::tether {

inline constexpr uint64_t kCertValidityMs = 86400000;

// What a device announces beside its session key.
struct TetherKeyCert {
  std::string device_key;  // key text of the Ed25519 device public key
  std::string key_cert;    // key text of the 64-byte signature
  uint64_t cert_at = 0;    // Unix milliseconds
};

// The device key: the seed (32 bytes) and its Ed25519 public key.
struct DeviceIdentity {
  Key32 seed{};
  Key32 public_key{};
  ~DeviceIdentity() { crypto::secure_zero(seed.data(), seed.size()); }
};

crypto::Bytes tether_cert_message(std::string_view device_id, const Key32& session_public_key, uint64_t cert_at);

// The Ed25519 public key of a seed.
core::Result<Key32> tether_device_public_key(const Key32& seed);
// The Ed25519 signature of `message` under the seed.
core::Result<crypto::Bytes> ed25519_sign(const Key32& seed, crypto::ByteView message);
// RFC 8032 verification with a canonical S.
bool ed25519_verify(const Key32& public_key, crypto::ByteView signature, crypto::ByteView message);

// The certificate of one tether run, made at `now_ms`.
core::Result<TetherKeyCert> tether_cert_make(const DeviceIdentity& identity, std::string_view device_id,
                                             const Key32& session_public_key, uint64_t now_ms);

// The peer's device key text when its certificate holds at `now_ms`.
std::optional<std::string> tether_cert_verify(const Peer& peer, uint64_t now_ms);

// The current time as Unix milliseconds (core::clock()); 0 before 1970.
uint64_t tether_now_ms();

}  // namespace quillon::tether
