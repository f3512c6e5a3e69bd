// The P-256 arithmetic the PIV wraps need: checking a public point, making a
// key pair, and plain Diffie-Hellman (the x-coordinate of the shared point).
// Points are 65-byte uncompressed SEC 1 encodings (04 || x || y).
#pragma once

#include <string_view>

#include "core/result.h"
#include "crypto/bytes.h"

namespace quillon::vault::piv {

// "<name> is not an uncompressed P-256 point" / "<name> is not a valid P-256
// point".
core::Status p256_point_check(crypto::ByteView point, std::string_view name);

struct P256KeyPair {
  crypto::Bytes private_scalar;  // 32 bytes, big-endian, in [1, n-1]
  crypto::Bytes public_point;    // 65 bytes
};
core::Result<P256KeyPair> p256_generate();

// The 32-byte big-endian x-coordinate of scalar * point.
core::Result<crypto::Bytes> p256_ecdh(crypto::ByteView private_scalar, crypto::ByteView point);

}  // namespace quillon::vault::piv
