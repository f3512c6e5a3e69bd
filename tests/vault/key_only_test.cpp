// The YubiKey-only vault and the retirement of challenge-response keys: the
// move away from the master password (and how the vault then opens with a
// tap), and retiring in password, two-factor and YubiKey-only mode with the
// right and the wrong proof.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "settings/store/settings_store.h"
#include "vault/twofa/key_only.h"
#include "vault/twofa/key_unlock.h"
#include "vault/twofa/twofa_switch.h"
#include "vault/vault_commands.h"
#include "vault/yubikey/unlock.h"
#include "ceremony_fixture.h"

namespace quillon::vault {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::kFast;
using testing::kPassword;
using testing::password_proof;
using testing::read_file;
using testing::tap_proof;
using namespace platform::host;

constexpr std::string_view kTwofaIncompatible =
    "2FA requires the master password \u2014 a password-less (YubiKey-only) vault is incompatible. Disable 2FA first.";

class KeyOnly : public testing::CeremonyTest {
 public:
  core::Result<nlohmann::ordered_json> migrate(bool piv, const yubikey::AuthProof& proof = password_proof(),
                                               const std::string& label = "Key 1") {
    return cmd_vault_yubikey_migrate_from_password(keys(), label, proof, piv, kFast);
  }
  // The retirement's report as JSON.
  core::Result<nlohmann::json> retire_json(const yubikey::AuthProof& proof) {
    auto r = cmd_vault_retire_hmac_wraps(keys(), proof, kFast);
    if (!r) return core::err(r.error());
    return nlohmann::json::parse(r->text);
  }
  bool yubikey_vault_setting() { return settings::settings_current()->yubikeyVaultEnabled; }
};

TEST_F(KeyOnly, MovingToAKeyOnlyVaultKeepsTheVaultAndATapOpensIt) {
  enroll_piv("Card");
  const std::string data_before = read_file(data_file());
  ASSERT_FALSE(yubikey_vault_setting());

  auto info = migrate(true);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info.value()["label"], "Card");
  EXPECT_EQ(info.value()["kind"], "piv");
  EXPECT_EQ(read_file(data_file()), data_before) << "vault.json is not touched";
  auto c = config();
  EXPECT_FALSE(c.password_hash);
  EXPECT_FALSE(c.salt);
  EXPECT_EQ(c.version, 2u);
  EXPECT_TRUE(yubikey_vault_setting());
  EXPECT_THAT(log(), HasSubstr("[vault/piv] migrated to YubiKey-only (PIV)"));

  vault_lock_session();
  EXPECT_EQ(vault_unlock(kPassword).error(), "Vault has no password \u2014 use YubiKey to unlock");
  sim_yubikey_unplug(testing::kPivSerial);
  EXPECT_EQ(cmd_yubikey_start_unlock_challenge(keys(), kFast).error(), "No YubiKey detected");
  EXPECT_TRUE(events().empty());

  plug();
  ASSERT_TRUE(cmd_yubikey_start_unlock_challenge(keys(), kFast));
  EXPECT_TRUE(cmd_yubikey_start_unlock_challenge(keys(), kFast)) << "a second call while one waits starts nothing";
  join_workers();
  EXPECT_THAT(events(), ElementsAre("yubikey-awaiting-tap", "vault-unlocked"));
  ASSERT_TRUE(vault_auto_lock_check());
  EXPECT_EQ(*session_key(), shared_vault().key);
  EXPECT_FALSE(vault_session_epoch().twofa);
  EXPECT_FALSE(yubikey_awaiting_tap().load());
  EXPECT_EQ(cmd_yubikey_start_unlock_challenge(keys(), kFast).error(), "Vault is already unlocked");
}

TEST_F(KeyOnly, AFailedTapSaysWhyOnTheTimeoutEvent) {
  // A wrap made for another secret than the one the key holds.
  enroll_hmac("Key 1", 1001);
  auto c = config();
  c.yubikeyWraps[0].challenge = crypto::base64_encode(crypto::random_bytes(32));
  save(c);
  vault_lock_session();
  ASSERT_TRUE(cmd_yubikey_start_unlock_challenge(keys(), kFast));
  join_workers();
  EXPECT_THAT(events(), ElementsAre("yubikey-awaiting-tap", "yubikey-tap-timeout"));
  EXPECT_THAT(last_payload().get<std::string>(), StartsWith("No YubiKey wrap matched: "));
  EXPECT_FALSE(vault_auto_lock_check());
  EXPECT_THAT(log(), HasSubstr("[vault/yubikey] YubiKey unlock failed: No YubiKey wrap matched"));
}

TEST_F(KeyOnly, MovingWithAChallengeResponseKeyEnrolsIt) {
  plug(1001);
  auto info = migrate(false);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info.value()["kind"], "hmac");
  EXPECT_EQ(info.value()["serial"], 1001);
  auto c = config();
  ASSERT_EQ(c.yubikeyWraps.size(), 1u);
  EXPECT_FALSE(c.yubikeyWraps[0].requiresPassword);
  EXPECT_FALSE(c.password_hash);
  EXPECT_FALSE(c.salt);
  vault_lock_session();
  auto opened = yubikey::vault_try_unlock_with_yubikey(keys(), c, std::nullopt, 0u, kFast);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->key, shared_vault().key);
}

TEST_F(KeyOnly, MovingIsRefusedWithoutAUsableKeyAndInTwoFactorMode) {
  enroll_piv("Card");
  auto c = config();
  c.pivWraps[0].epoch = 7;  // stale
  save(c);
  const std::string config_before = read_file(config_file());
  EXPECT_EQ(migrate(true).error(), "Enroll a YubiKey (PIV) first");
  EXPECT_EQ(read_file(config_file()), config_before);
  EXPECT_FALSE(yubikey_vault_setting());

  open_shared();
  enroll_piv("Card 2");
  ASSERT_TRUE(twofa_enable_task(keys(), kPassword, kFast));
  EXPECT_EQ(migrate(true).error(), kTwofaIncompatible);
  EXPECT_EQ(migrate_from_password_task(keys(), "x", true, kFast).error(), kTwofaIncompatible);
}

TEST_F(KeyOnly, RetiringInPasswordMode) {
  enroll_hmac("Key 1", 1001);
  enroll_piv("Card");
  const auto salt_before = config().salt;

  EXPECT_EQ(retire_json(password_proof("wrong")).error(), "Master password does not match");
  // A tap proves the user but cannot make the new password-derived key.
  EXPECT_EQ(retire_json(tap_proof()).error(), "Retiring HMAC keys requires the master password");
  EXPECT_EQ(stored().epoch, 0u);

  auto report = retire_json(password_proof());
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ((*report)["epoch"], 1);
  EXPECT_EQ((*report)["rewrappedLabel"], "Card");
  EXPECT_EQ((*report)["staleLabels"], nlohmann::json::parse(R"(["Key 1"])"));
  EXPECT_EQ((*report)["dekRotated"], true);
  EXPECT_EQ(stored().epoch, 1u);
  EXPECT_FALSE(stored().twofa);
  EXPECT_NE(config().salt, salt_before);
  EXPECT_THAT(log(), HasSubstr("[vault/piv] retire: only ONE PIV wrap \u2014 losing that key would lock the vault "
                               "(enroll a second)"));
  EXPECT_THAT(log(), HasSubstr("[vault/piv] HMAC RETIRED: epoch 0 -> 1, 1 PIV wrap(s) re-wrapped, 0 failed, 1 wrap(s) "
                               "stale, twofa=false"));

  const crypto::Key32 new_key = *session_key();
  vault_lock_session();
  auto by_card = yubikey::vault_try_unlock_with_yubikey(keys(), config(), std::nullopt, 1u, kFast);
  ASSERT_TRUE(by_card) << by_card.error();
  EXPECT_EQ(by_card->key, new_key);
  ASSERT_TRUE(vault_unlock(kPassword)) << "the master password still opens it";
  EXPECT_EQ(*session_key(), new_key);
}

TEST_F(KeyOnly, RetiringInTwoFactorModeKeepsBothFactors) {
  enroll_piv("Card");
  ASSERT_TRUE(twofa_enable_task(keys(), kPassword, kFast));
  EXPECT_EQ(retire_json(tap_proof()).error(), "2FA is enabled \u2014 authorize with your master password");
  auto report = retire_json(password_proof());
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ((*report)["epoch"], 2);
  EXPECT_TRUE(stored().twofa);
  EXPECT_TRUE(config().pivWraps[0].requiresPassword);
  vault_lock_session();
  EXPECT_TRUE(cmd_vault_unlock_twofa(keys(), kPassword));
}

TEST_F(KeyOnly, RetiringInYubiKeyOnlyModeTakesATap) {
  enroll_hmac("Key 1", 1001);
  enroll_piv("Card");
  ASSERT_TRUE(migrate(true));
  EXPECT_EQ(retire_json(password_proof()).error(), "Vault has no master password set; cannot verify password proof");
  auto report = retire_json(tap_proof());
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ((*report)["staleLabels"], nlohmann::json::parse(R"(["Key 1"])"));
  EXPECT_FALSE(config().salt);
  const crypto::Key32 new_key = *session_key();
  EXPECT_NE(new_key, shared_vault().key);
  vault_lock_session();
  ASSERT_TRUE(cmd_yubikey_start_unlock_challenge(keys(), kFast));
  join_workers();
  EXPECT_EQ(*session_key(), new_key);
}

TEST_F(KeyOnly, RetiringNeedsAPivKey) {
  enroll_hmac("Key 1", 1001);
  const std::string config_before = read_file(config_file());
  EXPECT_EQ(retire_json(password_proof()).error(),
            "Enroll a YubiKey with PIV first \u2014 retiring the HMAC keys would leave nothing that unlocks the vault");
  EXPECT_EQ(read_file(config_file()), config_before);
}

}  // namespace
}  // namespace quillon::vault
