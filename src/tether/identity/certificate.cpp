#include "tether/identity/certificate.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "core/clock.h"
#include "crypto/base64.h"

namespace quillon::tether {

namespace {

constexpr std::string_view kCertLabel = "zorva-tether-cert-v1";

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// The group order L = 2^252 + 27742317777372353535851937790883648493,
// little-endian.
constexpr uint8_t kGroupOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                     0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

// S (the signature's second half, little-endian) below L.
bool canonical_s(crypto::ByteView s) {
  for (int i = 31; i >= 0; --i) {
    if (s[static_cast<size_t>(i)] < kGroupOrder[i]) return true;
    if (s[static_cast<size_t>(i)] > kGroupOrder[i]) return false;
  }
  return false;  // equal to L
}

}  // namespace

crypto::Bytes tether_cert_message(std::string_view device_id, const Key32& session_public_key, uint64_t cert_at) {
  // label 0 device-id 0 key(32) time(8, big-endian), written into a buffer of
  // its final size.
  crypto::Bytes m(kCertLabel.size() + 1 + device_id.size() + 1 + session_public_key.size() + 8, 0);
  auto out = m.begin();
  out = std::copy(kCertLabel.begin(), kCertLabel.end(), out);
  ++out;
  out = std::copy(device_id.begin(), device_id.end(), out);
  ++out;
  out = std::copy(session_public_key.begin(), session_public_key.end(), out);
  for (int shift = 56; shift >= 0; shift -= 8) *out++ = static_cast<uint8_t>(cert_at >> shift);
  return m;
}

core::Result<Key32> tether_device_public_key(const Key32& seed) {
  Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
  if (!key) return core::err("Ed25519 seed not accepted");
  Key32 pub{};
  size_t len = pub.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), pub.data(), &len) != 1 || len != 32)
    return core::err("Ed25519 public key unavailable");
  return pub;
}

core::Result<crypto::Bytes> ed25519_sign(const Key32& seed, crypto::ByteView message) {
  Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
  MdCtx ctx(EVP_MD_CTX_new());
  if (!key || !ctx) return core::err("Ed25519 seed not accepted");
  crypto::Bytes sig(64);
  size_t len = sig.size();
  if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig.data(), &len, message.data(), message.size()) != 1 || len != 64)
    return core::err("Ed25519 signing failed");
  return sig;
}

bool ed25519_verify(const Key32& public_key, crypto::ByteView signature, crypto::ByteView message) {
  if (signature.size() != 64 || !canonical_s(signature.subspan(32))) return false;
  Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
  MdCtx ctx(EVP_MD_CTX_new());
  if (!key || !ctx) return false;
  return EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

core::Result<TetherKeyCert> tether_cert_make(const DeviceIdentity& identity, std::string_view device_id,
                                             const Key32& session_public_key, uint64_t now_ms) {
  auto message = tether_cert_message(device_id, session_public_key, now_ms);
  auto sig = ed25519_sign(identity.seed, message);
  if (!sig) return core::err(sig.error());
  return TetherKeyCert{tether_key_text(identity.public_key), tether_key_text(*sig), now_ms};
}

std::optional<std::string> tether_cert_verify(const Peer& peer, uint64_t now_ms) {
  if (!peer.device_key || !peer.key_cert || !peer.cert_at) return std::nullopt;
  auto device_key = tether_key_decode(*peer.device_key);
  if (!device_key) return std::nullopt;
  auto sig = crypto::base64_decode(*peer.key_cert);
  if (!sig || sig->size() != 64) return std::nullopt;
  auto session_key = tether_key_decode(peer.pubkey);
  if (!session_key) return std::nullopt;
  const uint64_t at = *peer.cert_at;
  const uint64_t distance = now_ms > at ? now_ms - at : at - now_ms;
  if (distance > kCertValidityMs) return std::nullopt;
  if (!ed25519_verify(*device_key, *sig, tether_cert_message(peer.device_fingerprint, *session_key, at)))
    return std::nullopt;
  return *peer.device_key;
}

uint64_t tether_now_ms() {
  auto since = core::clock().utc_now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

}  // namespace quillon::tether
