#include "tether/identity/key_text.h"

#include <algorithm>

#include "core/utf8.h"
#include "crypto/base64.h"
#include "crypto/digest.h"

namespace quillon::tether {

namespace {
constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";
}  // namespace

std::string tether_key_text(crypto::ByteView bytes) { return crypto::base64_encode(bytes); }

std::optional<Key32> tether_key_decode(std::string_view text) {
  auto bytes = crypto::base64_decode(text);
  if (!bytes || bytes->size() != 32) {
    if (bytes) crypto::wipe(*bytes);
    return std::nullopt;
  }
  Key32 k;
  std::copy(bytes->begin(), bytes->end(), k.begin());
  crypto::wipe(*bytes);
  return k;
}

std::string tether_key_id(const Key32& key) {
  auto d = crypto::sha256(key);
  std::string out;
  for (size_t i = 0; i < 8; ++i) {
    out.push_back(kLowerHex[d[i] >> 4]);
    out.push_back(kLowerHex[d[i] & 15]);
  }
  return out;
}

std::optional<std::string> tether_key_fingerprint(std::string_view key_text) {
  auto key = tether_key_decode(key_text);
  if (!key) return std::nullopt;
  auto d = crypto::sha256(*key);
  std::string out;
  for (size_t i = 0; i < 12; ++i) {
    if (i > 0 && i % 2 == 0) out.push_back(' ');
    out.push_back(kUpperHex[d[i] >> 4]);
    out.push_back(kUpperHex[d[i] & 15]);
  }
  return out;
}

std::string tether_short_id(std::string_view id) { return std::string(core::utf8_first_chars(id, 6)); }

}  // namespace quillon::tether
