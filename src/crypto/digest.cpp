#include "crypto/digest.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace quillon::crypto {

Sha256 sha256(ByteView data) {
  Sha256 out;
  SHA256(data.data(), data.size(), out.data());
  return out;
}

bool equal_in_constant_time(ByteView a, ByteView b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace quillon::crypto
