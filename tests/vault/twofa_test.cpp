// Two-factor mode: turning it on and off against the host's simulated keys
// (the PIV wraps re-made without the card, a challenge-response wrap with a
// touch), the unlock with the master password and a tap, what each refusal
// leaves alone, and the report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/clock.h"
#include "vault/twofa/key_unlock.h"
#include "vault/twofa/twofa_switch.h"
#include "vault/vault_commands.h"
#include "vault/yubikey/unlock.h"
#include "ceremony_fixture.h"

namespace quillon::vault {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::kFast;
using testing::kPassword;
using testing::read_file;
using namespace platform::host;

class Twofa : public testing::CeremonyTest {
 public:
  core::Result<std::string> enable(const std::string& password = kPassword) {
    auto r = twofa_enable_task(keys(), password, kFast);
    if (!r) return core::err(r.error());
    return twofa_report_to_json(*r);
  }
  core::Result<std::string> disable(const std::string& password = kPassword) {
    auto r = twofa_disable_task(keys(), password, kFast);
    if (!r) return core::err(r.error());
    return twofa_report_to_json(*r);
  }
  core::Result<core::JsonText> unlock(const std::string& password = kPassword) {
    return cmd_vault_unlock_twofa(keys(), password);
  }
};

TEST_F(Twofa, OnThenPasswordAndTapOpenItThenOffAgain) {
  enroll_piv("Card");

  auto on = enable();
  ASSERT_TRUE(on) << on.error();
  EXPECT_EQ(*on, R"({"rewrappedLabel":"Card","staleLabels":[],"epoch":1,"notesRekeyed":0,"notesFailed":0,)"
                 R"("notesRekeyError":null,"dekRotated":true,"notesRotated":0})");
  EXPECT_EQ(stored().epoch, 1u);
  EXPECT_TRUE(stored().twofa);
  auto c = config();
  EXPECT_EQ(c.pivWraps[0].epoch, 1u);
  EXPECT_TRUE(c.pivWraps[0].requiresPassword);
  EXPECT_EQ(vault_session_epoch().epoch, 1u);
  EXPECT_TRUE(vault_session_epoch().twofa);
  EXPECT_NE(*session_key(), shared_vault().key) << "a new random key";
  EXPECT_EQ(enable().error(), "2FA is already enabled");

  vault_lock_session();
  EXPECT_THAT(vault_unlock(kPassword).error(), HasSubstr("Two-factor unlock is enabled"));
  clear_events();
  EXPECT_EQ(unlock("not the password").error(), kTwofaWrongKeyOrPassword);
  EXPECT_THAT(events(), ElementsAre("yubikey-awaiting-tap", "yubikey-tap-timeout"));
  EXPECT_FALSE(yubikey_awaiting_tap().load());
  EXPECT_FALSE(vault_auto_lock_check());

  clear_events();
  auto opened = unlock();
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->text, "[]");
  EXPECT_THAT(events(), ElementsAre("yubikey-awaiting-tap", "vault-unlocked"));
  EXPECT_THAT(log(), HasSubstr("Vault unlocked via 2FA (password + tap), epoch=1"));
  EXPECT_FALSE(config().password_hash) << "the first two-factor unlock removes the hash";
  auto status = vault_get_status(true);
  EXPECT_TRUE(status.twofa_enabled);
  EXPECT_TRUE(status.has_password);
  EXPECT_TRUE(status.stale_wrap_labels.empty());
  EXPECT_EQ(unlock().error(), "Vault is already unlocked");
  // The PIV wraps are re-made in the background and still need the password.
  yubikey::yubikey_threads().wait_idle();
  EXPECT_TRUE(config().pivWraps[0].requiresPassword);
  EXPECT_NE(config().pivWraps[0].createdAt, c.pivWraps[0].createdAt);

  EXPECT_EQ(disable("not the password").error(), "Master password does not match");
  auto off = disable();
  ASSERT_TRUE(off) << off.error();
  EXPECT_EQ(*off, R"({"rewrappedLabel":"Card","staleLabels":[],"epoch":2,"notesRekeyed":0,"notesFailed":0,)"
                  R"("notesRekeyError":null,"dekRotated":false,"notesRotated":0})");
  EXPECT_EQ(stored().epoch, 2u);
  EXPECT_FALSE(stored().twofa);
  c = config();
  EXPECT_TRUE(c.password_hash);
  EXPECT_FALSE(c.pivWraps[0].requiresPassword);
  EXPECT_EQ(disable().error(), "2FA is not enabled");

  vault_lock_session();
  ASSERT_TRUE(vault_unlock(kPassword)) << "the master password alone opens it again";
  EXPECT_EQ(vault_session_epoch().epoch, 2u);
}

TEST_F(Twofa, ChallengeResponseKeyIsReMadeWithOneTouch) {
  enroll_hmac("Key 1", 1001);
  auto c = config();
  c.yubikeyWraps.insert(c.yubikeyWraps.begin(), named_wrap("Spare", 4444));
  save(c);
  clear_events();
  auto on = twofa_enable_task(keys(), kPassword, kFast);
  ASSERT_TRUE(on) << on.error();
  EXPECT_EQ(on->rewrappedLabel, "Key 1");
  EXPECT_THAT(on->staleLabels, ElementsAre("Spare"));
  EXPECT_THAT(events(), ElementsAre("yubikey-awaiting-tap"));
  c = config();
  ASSERT_EQ(c.yubikeyWraps.size(), 2u);
  EXPECT_EQ(c.yubikeyWraps[1].label, "Key 1") << "the re-made wrap moves to the end";
  EXPECT_EQ(c.yubikeyWraps[1].epoch, 1u);
  EXPECT_TRUE(c.yubikeyWraps[1].requiresPassword);

  vault_lock_session();
  ASSERT_TRUE(unlock());
  // Off with the key pulled out: nothing is re-made and every wrap is stale.
  sim_yubikey_unplug(1001);
  auto off = twofa_disable_task(keys(), kPassword, kFast);
  ASSERT_TRUE(off) << off.error();
  EXPECT_FALSE(off->rewrappedLabel);
  EXPECT_THAT(off->staleLabels, ElementsAre("Spare", "Key 1"));
  EXPECT_THAT(twofa_report_to_json(*off), HasSubstr(R"("rewrappedLabel":null)"));
}

TEST_F(Twofa, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(Twofa&)> arrange;
    std::string password;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no key enrolled", [](Twofa&) {}, kPassword, "Enroll a YubiKey first \u2014 2FA needs at least one enrolled key"},
      {"wrong master password", [](Twofa& t) { t.enroll_piv("Card"); }, "wrong", "Master password does not match"},
      {"enrolled key not inserted",
       [](Twofa& t) {
         auto c = t.config();
         c.yubikeyWraps.push_back(named_wrap("Key 1", 1001));
         t.save(c);
       },
       kPassword,
       "Insert an enrolled YubiKey (and make sure its serial is readable) \u2014 enabling 2FA needs one tap on a "
       "present key"},
      {"another key inserted",
       [](Twofa& t) {
         auto c = t.config();
         c.yubikeyWraps.push_back(named_wrap("Key 1", 1001));
         t.save(c);
         plug(2002);
       },
       kPassword, "No inserted YubiKey is enrolled for this vault \u2014 insert an enrolled key"},
      {"3-byte password for a YubiKey-only vault",
       [](Twofa& t) {
         t.enroll_piv("Card");
         t.drop_password();
       },
       "abc", "Password must be at least 4 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim_yubikeys_reset();
    open_shared();
    c.arrange(*this);
    const std::string config_before = read_file(config_file());
    const std::string data_before = read_file(data_file());
    EXPECT_EQ(enable(c.password).error(), c.error);
    EXPECT_EQ(read_file(config_file()), config_before);
    EXPECT_EQ(read_file(data_file()), data_before);
    EXPECT_EQ(*session_key(), shared_vault().key);
    EXPECT_FALSE(vault_session_epoch().twofa);
  }
}

TEST_F(Twofa, FromAYubiKeyOnlyVaultTheGivenPasswordBecomesTheMasterPassword) {
  enroll_piv("Card");
  drop_password();
  ASSERT_TRUE(enable("new master"));
  auto c = config();
  ASSERT_TRUE(c.salt) << "a salt is made so that two-factor mode can be turned off";
  EXPECT_EQ(crypto::base64_decode(*c.salt)->size(), 16u);
  EXPECT_FALSE(c.password_hash);

  vault_lock_session();
  ASSERT_TRUE(unlock("new master"));
  ASSERT_TRUE(disable("new master"));
  vault_lock_session();
  EXPECT_TRUE(vault_unlock("new master"));
}

TEST_F(Twofa, TurningOffNeedsThePasswordVerifierOfTheSession) {
  enroll_piv("Card");
  ASSERT_TRUE(enable());
  crypto::Key32 key = *session_key();
  vault_lock_session();
  // The session a sync download or an older build left: no verifier.
  ASSERT_TRUE(vault_session_install(key, {}, 1, true));
  const std::string data_before = read_file(data_file());
  EXPECT_EQ(disable().error(), "Session is missing its password verifier \u2014 lock and unlock the vault, then retry");
  EXPECT_EQ(read_file(data_file()), data_before);

  vault_lock_session();
  ASSERT_TRUE(unlock());
  EXPECT_TRUE(disable());
}

TEST_F(Twofa, UnlockTriesOnlyTheCurrentWraps) {
  EXPECT_EQ(vault_auto_lock_check(), true);
  vault_lock_session();
  clear_events();
  EXPECT_EQ(unlock().error(), "2FA is not enabled \u2014 use the normal unlock");
  EXPECT_TRUE(events().empty());

  // The only wrap is of an older key: it is never offered the tap.
  open_shared();
  enroll_piv("Card");
  auto c = config();
  c.pivWraps[0].requiresPassword = true;
  save(c);
  set_stored(3, true);
  vault_lock_session();
  auto r = unlock();
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error(), HasSubstr("No usable YubiKey wrap for the current vault key"));
  EXPECT_THAT(events(), ElementsAre("yubikey-awaiting-tap", "yubikey-tap-timeout"));
  EXPECT_THAT(log(), HasSubstr("[vault/yubikey] 2FA unlock failed: No usable YubiKey wrap"));
}

TEST_F(Twofa, AWithheldTouchWhileTurningOffLeavesTheKeyStale) {
  enroll_hmac("Key 1", 1001);
  ASSERT_TRUE(enable());
  vault_lock_session();
  ASSERT_TRUE(unlock());

  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  plug(1001, {SimTouch::Mode::Withheld, 0});
  std::atomic<bool> done{false};
  core::Result<TwofaReport> off = core::err("not run");
  std::thread t([&] {
    off = twofa_disable_task(keys(), kPassword, kFast);
    done = true;
  });
  while (!done)
    if (clock->await_thread_waiting(t.get_id(), std::chrono::milliseconds(50))) clock->advance(kFast.deadline);
  t.join();
  ASSERT_TRUE(off) << off.error();
  EXPECT_FALSE(off->rewrappedLabel);
  EXPECT_THAT(off->staleLabels, ElementsAre("Key 1"));
  EXPECT_THAT(log(), HasSubstr("[vault/2fa] disable: plain re-wrap tap failed ("));
  EXPECT_FALSE(stored().twofa);
  EXPECT_FALSE(yubikey_awaiting_tap().load());
}

}  // namespace
}  // namespace quillon::vault
