// PIV wraps against a scripted card that holds a P-256 key in slot 0x95 and
// answers key agreement when touched: creating and opening wraps, the card's
// replies, the unlock routine's texts and re-randomisation.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include "crypto/base64.h"
#include "platform/host/sim_yubikey.h"
#include "vault/piv/p256.h"
#include "vault/piv/piv_wrap.h"
#include "vault/yubikey/hmac_wrap.h"
#include "vault/yubikey/unlock.h"
#include "fake_pcsc.h"
#include "vault_fixture.h"

namespace quillon::vault::piv {
namespace {

using testing::Bytes;
using testing::card_with;
using testing::FakePcsc;
using testing::kPassword;
using testing::read_file;

constexpr uint32_t kSerial = 4242;
constexpr uint8_t kSlot = 0x95;

// A card with one key; `reply` overrides the answer to key agreement.
struct CardKey {
  P256KeyPair pair = p256_generate().value();
  bool touched = true;
  std::function<Bytes(const Bytes&)> reply;

  Bytes answer(const Bytes& apdu) {
    if (apdu.size() < 4 || apdu[1] != 0x87 || apdu[2] != 0x11) return {};
    if (reply) return reply(apdu);
    if (apdu[3] != kSlot) return {0x6A, 0x82};
    if (!touched) return {0x69, 0x82};
    Bytes point(apdu.begin() + 11, apdu.begin() + 11 + 65);
    Bytes secret = p256_ecdh(pair.private_scalar, point).value();
    Bytes out{0x7C, 0x22, 0x82, 0x20};
    out.insert(out.end(), secret.begin(), secret.end());
    out.insert(out.end(), {0x90, 0x00});
    return out;
  }
};

class PivWraps : public testing::VaultTest {
 protected:
  void SetUp() override {
    VaultTest::SetUp();
    platform::host::sim_yubikeys_reset();
    open_shared();
  }
  void plug() {
    auto card = card_with(kSerial);
    card.handler = [this](const Bytes& apdu) { return key.answer(apdu); };
    pcsc.readers = {{"Yubico YubiKey", card}};
  }
  yubikey::KeyBuses buses() { return {platform::host::sim_usb_bus(), pcsc}; }
  PivWrap make(const std::optional<std::string>& password = {}, uint32_t epoch = 0, std::string label = "Card") {
    return piv_wrap_create(shared_vault().key, key.pair.public_point, password, epoch, label, kSerial, kSlot).value();
  }
  VaultConfig config() const { return *vault_config_from_json_str(read_file(config_file())); }

  CardKey key;
  FakePcsc pcsc;
};

TEST_F(PivWraps, AWrapOpensOnlyOnItsCardAndWithItsPassword) {
  plug();
  PivWrap plain = make();
  EXPECT_EQ(plain.slot, kSlot);
  EXPECT_FALSE(plain.requiresPassword);
  auto opened = piv_wrap_open(pcsc, plain, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<PivOpened>(opened));
  EXPECT_EQ(std::get<PivOpened>(opened).key, shared_vault().key);
  EXPECT_EQ(pcsc.dropped.begin()->second, platform::host::kScardResetCard);

  PivWrap both = make(std::string(kPassword));
  EXPECT_TRUE(both.requiresPassword);
  EXPECT_TRUE(std::holds_alternative<PivOpened>(piv_wrap_open(pcsc, both, std::string(kPassword))));
  auto wrong = piv_wrap_open(pcsc, both, std::string("other"));
  ASSERT_TRUE(std::holds_alternative<PivFailed>(wrong));
  EXPECT_EQ(std::get<PivFailed>(wrong).error, "Wrap 'Card' did not unwrap (wrong key or password)");

  // Another card's key does not open it.
  key = CardKey{};
  plug();
  EXPECT_TRUE(std::holds_alternative<PivFailed>(piv_wrap_open(pcsc, plain, std::nullopt)));
  pcsc.readers.clear();
  EXPECT_TRUE(std::holds_alternative<PivUnavailable>(piv_wrap_open(pcsc, plain, std::nullopt)));
}

TEST_F(PivWraps, CreationRefusesBadSlotsAndPoints) {
  for (uint8_t slot : {uint8_t{0x96}, uint8_t{0x9A}, uint8_t{0x81}}) {
    auto r = piv_wrap_create(shared_vault().key, key.pair.public_point, {}, 0, "x", kSerial, slot);
    EXPECT_EQ(r.error(), fmt::format("PIV slot 0x{:02x} is not a retired slot", slot));
  }
  Bytes compressed(key.pair.public_point.begin(), key.pair.public_point.begin() + 33);
  EXPECT_EQ(piv_wrap_create(shared_vault().key, compressed, {}, 0, "x", kSerial, kSlot).error(),
            "Card public key is not an uncompressed P-256 point");
  Bytes off_curve = key.pair.public_point;
  off_curve[64] ^= 1;
  EXPECT_EQ(piv_wrap_create(shared_vault().key, off_curve, {}, 0, "x", kSerial, kSlot).error(),
            "Card public key is not a valid P-256 point");
}

TEST_F(PivWraps, CardRepliesThatCarryNoSecret) {
  plug();
  PivWrap w = make();
  struct Case {
    Bytes reply;
    std::string error;
  } cases[] = {
      {{0x90, 0x00}, "ECDH response malformed"},
      {{0x7C, 0x02, 0x80, 0x00, 0x90, 0x00}, "ECDH response carries no secret"},
      {[] {
         Bytes b{0x7C, 0x21, 0x82, 0x1F};
         b.resize(4 + 31, 0x55);
         b.insert(b.end(), {0x90, 0x00});
         return b;
       }(),
       "ECDH secret has the wrong length"},
      {{0x6A, 0x88}, "No key in PIV slot 0x95"},
      {{0x69, 0x82}, "YubiKey was not touched in time (or the key needs a PIN)"},
      {{0x6F, 0x00}, "PIV ECDH failed (status 6F00)"},
  };
  for (const auto& c : cases) {
    key.reply = [&](const Bytes&) { return c.reply; };
    auto r = piv_wrap_open(pcsc, w, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<PivFailed>(r)) << c.error;
    EXPECT_EQ(std::get<PivFailed>(r).error, c.error);
  }
}

TEST_F(PivWraps, UnlockTriesPivFirstAndSaysWhyNothingOpened) {
  VaultConfig c;
  c.pivWraps = {make()};
  pcsc.readers.clear();
  auto absent = yubikey::vault_try_unlock_with_yubikey(buses(), c, std::nullopt, 0u);
  EXPECT_EQ(absent.error(),
            "No usable YubiKey wrap for the current vault key — the enrolled key may not be plugged in, or the wrap "
            "requires the master password");

  plug();
  key.touched = false;
  auto untouched = yubikey::vault_try_unlock_with_yubikey(buses(), c, std::nullopt, 0u);
  EXPECT_EQ(untouched.error(), "No YubiKey wrap matched: YubiKey was not touched in time (or the key needs a PIN)");

  // Stale challenge-response wraps only: the PIV error is carried along.
  YubiKeyWrap old;
  old.label = "Old";
  old.epoch = 7;
  c.yubikeyWraps = {old};
  auto stale = yubikey::vault_try_unlock_with_yubikey(buses(), c, std::nullopt, 0u);
  EXPECT_EQ(stale.error(),
            "No usable YubiKey wrap for the current vault key — enrolled keys may be stale (re-enroll them) or require "
            "the master password (PIV: YubiKey was not touched in time (or the key needs a PIN))");

  key.touched = true;
  auto opened = yubikey::vault_try_unlock_with_yubikey(buses(), c, std::nullopt, 0u);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_TRUE(opened.value().via_piv);
  EXPECT_EQ(opened.value().serial, kSerial);
  // Another epoch is never offered the card; a password wrap needs the password.
  EXPECT_FALSE(yubikey::vault_try_unlock_with_yubikey(buses(), c, std::nullopt, 3u));
  c.pivWraps = {make(std::string(kPassword))};
  c.yubikeyWraps.clear();
  EXPECT_FALSE(yubikey::vault_try_unlock_with_yubikey(buses(), c, std::nullopt, 0u));
  EXPECT_TRUE(yubikey::vault_try_unlock_with_yubikey(buses(), c, std::string(kPassword), 0u));
}

TEST_F(PivWraps, RerandomisationRenewsCurrentWrapsInPlace) {
  plug();
  auto c = config();
  PivWrap current = make({}, 0, "Current");
  current.createdAt = "2024-01-01T00:00:00+00:00";
  PivWrap stale = make({}, 9, "Stale");
  PivWrap needs_password = make(std::string(kPassword), 0, "Both");
  c.pivWraps = {current, stale, needs_password};
  ASSERT_TRUE(vault_config_save(c).ok());

  piv_rerandomize(shared_vault().key, std::nullopt);
  auto after = config().pivWraps;
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].label, "Current");
  EXPECT_NE(after[0].ephemeralPublicKey, current.ephemeralPublicKey);
  EXPECT_NE(after[0].createdAt, current.createdAt);
  EXPECT_EQ(after[0].cardPublicKey, current.cardPublicKey);
  EXPECT_EQ(after[1], stale) << "another epoch is left alone";
  EXPECT_EQ(after[2], needs_password) << "no password given";
  auto opened = piv_wrap_open(pcsc, after[0], std::nullopt);
  ASSERT_TRUE(std::holds_alternative<PivOpened>(opened));
  EXPECT_EQ(std::get<PivOpened>(opened).key, shared_vault().key);
}

}  // namespace
}  // namespace quillon::vault::piv
