// Key texts, key ids and key numbers, and the certificates that bind a
// session key to a device: the 24-hour window on both sides, signatures of
// the wrong length, a non-canonical S, and a message for an empty id.
#include <gtest/gtest.h>

#include "crypto/base64.h"
#include "tether/identity/certificate.h"
#include "tether/noise/primitives.h"

namespace quillon::tether {
namespace {

Key32 filled(uint8_t b) {
  Key32 k;
  k.fill(b);
  return k;
}

DeviceIdentity identity_of(uint8_t b) {
  DeviceIdentity id;
  id.seed = filled(b);
  id.public_key = *tether_device_public_key(id.seed);
  return id;
}

constexpr uint64_t kNow = 1'800'000'000'000;

// A peer announcing a certificate made at `at` for its session key.
Peer certified_peer(const DeviceIdentity& id, uint64_t at, const std::string& fp = "fp-1") {
  Key32 session = filled(9);
  auto cert = tether_cert_make(id, fp, session, at);
  EXPECT_TRUE(cert.ok());
  Peer p;
  p.device_fingerprint = fp;
  p.label = "Mac";
  p.pubkey = tether_key_text(session);
  p.device_key = cert->device_key;
  p.key_cert = cert->key_cert;
  p.cert_at = cert->cert_at;
  return p;
}

TEST(KeyText, DecodesOnlyCanonicalTextOfThirtyTwoBytes) {
  const std::string good = tether_key_text(filled(7));
  EXPECT_TRUE(tether_key_decode(good).has_value());
  std::string unpadded = good;
  while (unpadded.back() == '=') unpadded.pop_back();
  EXPECT_FALSE(tether_key_decode(unpadded).has_value());
  std::string trailing_bits = good;
  trailing_bits[trailing_bits.size() - 2] = 'x';  // the last symbol carries bits past the data
  EXPECT_FALSE(tether_key_decode(trailing_bits).has_value());
  EXPECT_FALSE(tether_key_decode(crypto::base64_encode(crypto::Bytes(31, 1))).has_value());
}

TEST(KeyText, KeyIdsAndKeyNumbers) {
  // SHA-256 of 32 zero bytes begins 66687aadf862bd776c8fc18b8e9f8e20089714856ee233b3902a591d0d5f2925.
  EXPECT_EQ(tether_key_id(filled(0)), "66687aadf862bd77");
  auto number = tether_key_fingerprint(tether_key_text(filled(0)));
  ASSERT_TRUE(number.has_value());
  EXPECT_EQ(*number, "6668 7AAD F862 BD77 6C8F C18B");
  for (size_t pos : {4u, 9u, 14u, 19u, 24u}) EXPECT_EQ((*number)[pos], ' ');
  EXPECT_FALSE(tether_key_fingerprint("not a key").has_value());
  // Equal seeds, equal device keys.
  EXPECT_EQ(identity_of(3).public_key, identity_of(3).public_key);
  EXPECT_NE(identity_of(3).public_key, identity_of(4).public_key);
}

TEST(Certificate, MessageLayout) {
  auto m = tether_cert_message("", filled(0xab), 0x0102030405060708);
  ASSERT_EQ(m.size(), 62u);
  EXPECT_EQ(std::string(m.begin(), m.begin() + 20), "zorva-tether-cert-v1");
  EXPECT_EQ(m[20], 0);
  EXPECT_EQ(m[21], 0);
  EXPECT_EQ(m[22], 0xab);
  EXPECT_EQ(m[54], 0x01);
  EXPECT_EQ(m[61], 0x08);
  EXPECT_EQ(tether_cert_message("abc", filled(0), 0).size(), 65u);
}

TEST(Certificate, HoldsWithinTwentyFourHoursEitherWay) {
  const auto id = identity_of(1);
  const std::string device_key = tether_key_text(id.public_key);
  struct Case {
    int64_t offset_ms;
    bool holds;
  };
  for (Case c : {Case{0, true}, Case{86'400'000, true}, Case{-86'400'000, true}, Case{86'400'001, false},
                 Case{-86'400'001, false}}) {
    Peer p = certified_peer(id, static_cast<uint64_t>(static_cast<int64_t>(kNow) + c.offset_ms));
    EXPECT_EQ(tether_cert_verify(p, kNow), c.holds ? std::optional(device_key) : std::nullopt) << c.offset_ms;
  }
}

TEST(Certificate, RefusesWhatDoesNotProveTheKey) {
  const auto id = identity_of(1);
  const Peer good = certified_peer(id, kNow);
  auto sig = *crypto::base64_decode(*good.key_cert);
  struct Case {
    const char* what;
    std::function<void(Peer&)> change;
  };
  const Case cases[] = {
      {"63-byte signature", [&](Peer& p) { p.key_cert = crypto::base64_encode(crypto::Bytes(sig.begin(), sig.end() - 1)); }},
      {"65-byte signature", [&](Peer& p) { auto s = sig; s.push_back(0); p.key_cert = crypto::base64_encode(s); }},
      {"another device id", [](Peer& p) { p.device_fingerprint = "fp-2"; }},
      {"another session key", [](Peer& p) { p.pubkey = tether_key_text(filled(8)); }},
      {"another device key", [](Peer& p) { p.device_key = tether_key_text(identity_of(2).public_key); }},
      {"no time", [](Peer& p) { p.cert_at.reset(); }},
      {"undecodable session key", [](Peer& p) { p.pubkey = "!!"; }},
      // S + L verifies under lax checks; the canonical check refuses it.
      {"non-canonical S", [&](Peer& p) {
         auto s = sig;
         static constexpr uint8_t kL[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                            0xa2, 0xde, 0xf9, 0xde, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
         unsigned carry = 0;
         for (size_t i = 0; i < 32; ++i) {
           unsigned sum = s[32 + i] + kL[i] + carry;
           s[32 + i] = static_cast<uint8_t>(sum);
           carry = sum >> 8;
         }
         p.key_cert = crypto::base64_encode(s);
       }},
  };
  ASSERT_TRUE(tether_cert_verify(good, kNow).has_value());
  for (const auto& c : cases) {
    Peer p = good;
    c.change(p);
    EXPECT_FALSE(tether_cert_verify(p, kNow).has_value()) << c.what;
  }
}

}  // namespace
}  // namespace quillon::tether
