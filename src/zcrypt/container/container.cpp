#include "zcrypt/container/container.h"

#include <fmt/core.h>

#include "core/utf8.h"
#include "crypto/aead.h"
#include "zcrypt/key_slot.h"

namespace quillon::zcrypt {

namespace {

constexpr uint8_t kMagic[4] = {'Z', 'C', 'R', 'Y'};
constexpr uint8_t kFormatVersion = 1;
constexpr size_t kFixedHeaderLen = 8;  // magic, version, type, flags, L
constexpr size_t kMaxKeyIdLen = 255;

// The held key and its id together; none when either is missing.
struct HeldKey {
  std::string id;
  crypto::Key32 key;
};
std::optional<HeldKey> held_key() {
  auto id = zcrypt_key_id();
  auto key = zcrypt_key();
  if (!id || !key) {
    if (key) crypto::wipe(*key);
    return std::nullopt;
  }
  HeldKey h{std::move(*id), *key};
  crypto::wipe(*key);
  return h;
}

}  // namespace

std::string_view container_payload_type_name(ContainerPayloadType t) {
  switch (t) {
    case ContainerPayloadType::Notes: return "Notes";
    case ContainerPayloadType::UnprotectedPasswords: return "UnprotectedPasswords";
    case ContainerPayloadType::TetherPairs: return "TetherPairs";
    case ContainerPayloadType::TetherIdentity: return "TetherIdentity";
  }
  return "Unknown";
}

core::Result<crypto::Bytes> zcrypt_seal_container(crypto::ByteView payload, ContainerPayloadType type) {
  auto held = held_key();
  if (!held) return core::err("Z-Crypt key unavailable");
  crypto::WipeOnExit wipe_key(held->key);
  const std::string& id = held->id;
  if (id.empty() || id.size() > kMaxKeyIdLen) return core::err("invalid key id length");

  crypto::Bytes nonce(crypto::kNonceLen);
  if (!crypto::random_fill(nonce)) return core::err("container encryption failed");
  // The header, in a buffer with room for the ciphertext that follows.
  const size_t header_len = kFixedHeaderLen + id.size() + crypto::kNonceLen;
  crypto::Bytes out(header_len);
  out.reserve(header_len + payload.size() + crypto::kTagLen);
  std::copy(std::begin(kMagic), std::end(kMagic), out.begin());
  out[4] = kFormatVersion;
  out[5] = static_cast<uint8_t>(type);
  out[6] = 0;
  out[7] = static_cast<uint8_t>(id.size());
  std::copy(id.begin(), id.end(), out.begin() + kFixedHeaderLen);
  std::copy(nonce.begin(), nonce.end(), out.begin() + static_cast<std::ptrdiff_t>(kFixedHeaderLen + id.size()));
  auto ct = crypto::aes_gcm_encrypt_with(payload, held->key, nonce, out);
  if (!ct) return core::err("container encryption failed");
  out.insert(out.end(), ct->begin(), ct->end());
  return out;
}

core::Result<ContainerHeader> zcrypt_parse_header(crypto::ByteView c) {
  if (c.size() < 4 || !std::equal(std::begin(kMagic), std::end(kMagic), c.begin())) return core::err("not a .zc container");
  if (c.size() < kFixedHeaderLen) return core::err("truncated .zc header");
  if (c[4] != kFormatVersion) return core::err(fmt::format("unsupported .zc format version {}", c[4]));
  if (c[5] < 1 || c[5] > 4) return core::err(fmt::format("unknown .zc payload type {}", c[5]));
  if (c[6] != 0) return core::err(fmt::format("unsupported .zc flags 0x{:02x}", c[6]));
  size_t l = c[7];
  if (c.size() < l + 36) return core::err("truncated .zc container");
  std::string id(c.begin() + kFixedHeaderLen, c.begin() + static_cast<std::ptrdiff_t>(kFixedHeaderLen + l));
  if (!core::utf8_valid(id)) return core::err("invalid .zc key id");
  if (l == 0) return core::err("empty .zc key id");
  ContainerHeader h;
  h.key_id = std::move(id);
  h.header = c.first(l + 20);
  h.nonce = c.subspan(l + 8, crypto::kNonceLen);
  h.ciphertext = c.subspan(l + 20);
  h.payload_type = static_cast<ContainerPayloadType>(c[5]);
  return h;
}

core::Result<crypto::Bytes> zcrypt_open_container(crypto::ByteView container, ContainerPayloadType expected) {
  auto h = zcrypt_parse_header(container);
  if (!h) return core::err(h.error());
  auto held = held_key();
  if (!held) return core::err("Z-Crypt key unavailable");
  crypto::WipeOnExit wipe_key(held->key);
  if (h->key_id != held->id) return core::err(".zc sealed under '" + h->key_id + "', live key is '" + held->id + "'");
  if (h->payload_type != expected)
    return core::err(fmt::format(".zc payload type mismatch: expected {}, found {}",
                                 container_payload_type_name(expected), container_payload_type_name(h->payload_type)));
  auto plain = crypto::aes_gcm_decrypt_with(h->ciphertext, held->key, h->nonce, h->header);
  if (!plain) return core::err("container decryption failed (wrong key or tampered file)");
  return std::move(*plain);
}

}  // namespace quillon::zcrypt
