// PIV enrolment against the host's simulated keys and their PIV cards: the
// slot chosen, the management-key authentication, the policies read back,
// the refusals (nothing written to the card or the config), two-factor mode,
// the management key from piv.json, and re-randomisation on its own thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <fmt/core.h>

#include "crypto/base64.h"
#include "platform/host/sim_piv.h"
#include "platform/host/sim_yubikey.h"
#include "vault/piv/piv_enroll.h"
#include "vault/piv/piv_wrap.h"
#include "vault/yubikey/unlock.h"
#include "vault/yubikey/wrap_commands.h"
#include "vault_fixture.h"

namespace quillon::vault::piv {
namespace {

using namespace platform::host;
using testing::kPassword;
using testing::read_file;
using testing::write_file;
using yubikey::AuthProof;

constexpr uint32_t kSerial = 5001;

AuthProof password_proof(std::string p = kPassword) { return {AuthProof::Kind::Password, std::move(p)}; }

class PivEnroll : public testing::VaultTest {
 protected:
  void SetUp() override {
    VaultTest::SetUp();
    sim_yubikeys_reset();
    open_shared();
  }
  void TearDown() override {
    yubikey::yubikey_threads().wait_idle();
    sim_yubikeys_reset();
    VaultTest::TearDown();
  }
  static void plug(uint32_t serial = kSerial, std::vector<std::string> interfaces = {"otp", "ccid"}) {
    sim_yubikey_plug({serial, std::move(interfaces), {}});
  }
  static yubikey::KeyBuses buses() { return {sim_usb_bus(), sim_pcsc_bus()}; }
  core::Result<nlohmann::ordered_json> enroll(const std::string& label, AuthProof proof = password_proof()) {
    return yubikey::cmd_piv_enroll(buses(), label, proof);
  }
  VaultConfig config() const { return *vault_config_from_json_str(read_file(config_file())); }
  void set_twofa() {
    auto data = *encrypted_vault_data_from_json_str(read_file(data_file()));
    data.twofa = true;
    write_file(data_file(), encrypted_vault_data_to_json(data));
    vault_session_set_verifier(kPassword);
  }
};

TEST_F(PivEnroll, NewKeyGoesInTheHighestFreeSlotAndItsWrapOpensTheVault) {
  plug();
  sim_piv_fill_slot(kSerial, 0x95);
  sim_piv_fill_slot(kSerial, 0x94);
  auto info = enroll("  Card  ");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info.value()["kind"], "piv");
  EXPECT_EQ(info.value()["label"], "Card") << "the label is trimmed";
  EXPECT_EQ(info.value()["slot"], 0x93);
  EXPECT_EQ(info.value()["serial"], kSerial);
  EXPECT_EQ(info.value()["requiresPassword"], false);

  auto slots = sim_piv_slots(kSerial);
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(slots[0].slot, 0x93);
  EXPECT_EQ(slots[0].pin_policy, 0x01);
  EXPECT_EQ(slots[0].touch_policy, 0x02);

  VaultConfig c = config();
  ASSERT_EQ(c.pivWraps.size(), 1u);
  EXPECT_EQ(c.version, 2u);
  EXPECT_EQ(crypto::base64_decode(c.pivWraps[0].cardPublicKey).value(), slots[0].public_point);

  // The card (touched) opens it, through the unlock routine too.
  auto opened = piv_wrap_open(sim_pcsc_bus(), c.pivWraps[0], std::nullopt);
  ASSERT_TRUE(std::holds_alternative<PivOpened>(opened));
  EXPECT_EQ(std::get<PivOpened>(opened).key, shared_vault().key);
  auto unlocked = yubikey::vault_try_unlock_with_yubikey(buses(), c, std::nullopt, 0u);
  ASSERT_TRUE(unlocked) << unlocked.error();
  EXPECT_TRUE(unlocked.value().via_piv);
  EXPECT_EQ(unlocked.value().serial, kSerial);

  // A second enrolment of the same card takes the next slot down.
  auto second = enroll("Card 2");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second.value()["slot"], 0x92);
}

TEST_F(PivEnroll, BothManagementKeyCiphersAuthenticate) {
  for (uint8_t algorithm : {uint8_t{0x03}, uint8_t{0x0A}}) {
    sim_yubikeys_reset();
    plug();
    SimPivSpec spec;
    spec.management_algorithm = algorithm;
    sim_piv_configure(kSerial, spec);
    auto label = fmt::format("Card {}", algorithm);
    auto info = enroll(label);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(sim_piv_slots(kSerial).size(), 1u);
  }
}

TEST_F(PivEnroll, RefusalsLeaveTheConfigAndTheCardAlone) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::string label;
    AuthProof proof;
    std::string error;
  };
  auto with_card = [](SimPivSpec spec) {
    return [spec] {
      plug();
      sim_piv_configure(kSerial, spec);
    };
  };
  SimPivSpec aes128;
  aes128.management_algorithm = 0x08;
  SimPivSpec aes256;
  aes256.management_algorithm = 0x0C;
  SimPivSpec changed;
  changed.management_default = false;
  SimPivSpec old_firmware;
  old_firmware.metadata = false;
  SimPivSpec busy;
  busy.busy = true;
  const std::string changed_text =
      "The PIV management key on this YubiKey was changed from the factory default — PIV enrollment needs the "
      "default key";
  Case cases[] = {
      {"label of spaces", [] { plug(); }, "   ", password_proof(), "Name the key first"},
      {"label taken (after trimming)",
       [] {
         plug();
         VaultConfig c = *vault_config_from_json_str(read_file(vault_config_path().value()));
         YubiKeyWrap w;
         w.label = "Card";
         w.createdAt = "t";
         c.yubikeyWraps.push_back(w);
         ASSERT_TRUE(vault_config_save(c));
       },
       " Card", password_proof(), "A key named 'Card' is already enrolled — pick another name"},
      {"wrong password proof", [] { plug(); }, "Card", password_proof("nope"), "Master password does not match"},
      {"no key", [] {}, "Card", password_proof(), "Insert the YubiKey to enroll"},
      {"two keys",
       [] {
         plug(1);
         plug(2);
       },
       "Card", password_proof(), "Multiple YubiKeys are plugged in — unplug every key except the one being enrolled"},
      {"PIV interface disabled", [] { plug(kSerial, {"otp"}); }, "Card", password_proof(),
       "YubiKey 5001 is not plugged in (or its PIV interface is disabled)"},
      {"card held by another application", with_card(busy), "Card", password_proof(),
       "The YubiKey is in use by another application (smart card sharing violation) — close it and retry"},
      {"firmware without slot metadata", with_card(old_firmware), "Card", password_proof(),
       "This YubiKey's firmware is too old for PIV slot metadata (needs 5.2.3+)"},
      {"AES-128 management key", with_card(aes128), "Card", password_proof(), changed_text},
      {"AES-256 management key", with_card(aes256), "Card", password_proof(), changed_text},
      {"changed management key", with_card(changed), "Card", password_proof(), changed_text},
      {"every retired slot taken",
       [] {
         plug();
         for (int s = 0x82; s <= 0x95; ++s) sim_piv_fill_slot(kSerial, static_cast<uint8_t>(s));
       },
       "Card", password_proof(), "Every retired PIV slot (0x82-0x95) on this YubiKey is in use — nothing was overwritten"},
  };
  const std::string original = read_file(config_file());
  for (auto& c : cases) {
    sim_yubikeys_reset();
    write_file(config_file(), original);
    c.setup();
    const std::string before = read_file(config_file());
    const size_t slots_before = sim_piv_slots(kSerial).size();
    auto r = enroll(c.label, c.proof);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
    EXPECT_EQ(read_file(config_file()), before) << c.name;
    EXPECT_EQ(sim_piv_slots(kSerial).size(), slots_before) << c.name;
  }
}

TEST_F(PivEnroll, TwoFactorVaultMixesThePasswordInAndRefusesATap) {
  set_twofa();
  plug();
  auto tap = enroll("Card", {AuthProof::Kind::YubiKeyTap, {}});
  ASSERT_FALSE(tap);
  auto info = enroll("Card");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info.value()["requiresPassword"], true);
  const PivWrap w = config().pivWraps.at(0);
  EXPECT_TRUE(std::holds_alternative<PivFailed>(piv_wrap_open(sim_pcsc_bus(), w, std::string("other"))));
  EXPECT_TRUE(std::holds_alternative<PivOpened>(piv_wrap_open(sim_pcsc_bus(), w, std::string(kPassword))));
  EXPECT_NE(read_file(*app::session_log_path()).find("composite=true"), std::string::npos);
}

TEST_F(PivEnroll, ManagementKeyComesFromPivJsonOrTheFactoryDefault) {
  const ManagementKey factory = piv_management_key();
  EXPECT_TRUE(piv_management_key_is_factory(factory));
  write_file(data() / "piv.json", R"({"managementKey": "00112233445566778899AABBCCDDEEFF0011223344556677"})");
  ManagementKey custom = piv_management_key();
  EXPECT_EQ(custom[0], 0x00);
  EXPECT_EQ(custom[9], 0x99);
  EXPECT_EQ(custom[23], 0x77);
  // A custom key the card does not hold fails the mutual authentication.
  plug();
  auto r = enroll("Card");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("changed from the factory default"), std::string::npos) << r.error();
  EXPECT_TRUE(sim_piv_slots(kSerial).empty());

  for (const char* bad : {R"({"managementKey": "0102"})", R"({"managementKey": 5})", "not json"}) {
    write_file(data() / "piv.json", bad);
    EXPECT_TRUE(piv_management_key_is_factory(piv_management_key())) << bad;
    EXPECT_FALSE(std::filesystem::exists(data() / "piv.json")) << "an unreadable file is set aside: " << bad;
  }
}

TEST_F(PivEnroll, RerandomizationOnItsThreadRenewsTheWrapInPlace) {
  plug();
  ASSERT_TRUE(enroll("Card"));
  const PivWrap before = config().pivWraps.at(0);
  piv_rerandomize_start(shared_vault().key, std::nullopt);
  yubikey::yubikey_threads().wait_idle();
  const PivWrap after = config().pivWraps.at(0);
  EXPECT_EQ(after.label, before.label);
  EXPECT_EQ(after.slot, before.slot);
  EXPECT_EQ(after.cardPublicKey, before.cardPublicKey);
  EXPECT_NE(after.ephemeralPublicKey, before.ephemeralPublicKey);
  EXPECT_NE(after.wrappedVaultKey, before.wrappedVaultKey);
  EXPECT_TRUE(std::holds_alternative<PivOpened>(piv_wrap_open(sim_pcsc_bus(), after, std::nullopt)));
}

}  // namespace
}  // namespace quillon::vault::piv
