// The vault session through the command bodies: create, unlock (every refusal
// with its text, the weak hash upgraded behind it), the idle lock by the
// manual clock, status, lock and reset.
#include <gmock/gmock.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "crypto/aead.h"
#include "crypto/digest.h"
#include "support/console_capture.h"
#include "support/fault_env.h"
#include "sync/sync_record_change.h"
#include "vault/password_hash.h"
#include "vault_fixture.h"

namespace quillon::vault::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using VaultSession = VaultTest;

nlohmann::json status_json() { return nlohmann::json::parse(vault_status_json(vault_get_status(true))); }

void wait_for_upgrades() { vault_password_hash_upgrade_threads().wait_idle(); }

TEST_F(VaultSession, ACreatedVaultIsLockedWithAStrongHashAndAnEmptyEntryList) {
  install_shared();
  auto config = vault_config_load();
  ASSERT_TRUE(config.ok());
  EXPECT_THAT(*config->password_hash, StartsWith("$argon2id$v=19$m=65536,t=4,p=4$"));
  EXPECT_EQ(crypto::base64_decode(*config->salt)->size(), 32u);
  EXPECT_EQ(config->version, 2u);
  EXPECT_TRUE(config->contentKeys.empty()) << "the first unlock makes the content key";
  auto env = encrypted_vault_data_from_json_str(read_file(data_file()));
  ASSERT_TRUE(env.ok());
  EXPECT_EQ(env->epoch, 0u);
  EXPECT_FALSE(env->twofa);
  auto entries = vault_data_load(shared_vault().key);
  ASSERT_TRUE(entries.ok());
  EXPECT_TRUE(entries->empty());

  auto s = status_json();
  EXPECT_EQ(s, nlohmann::json::parse(R"({"exists":true,"unlocked":false,"entry_count":0,"lock_timeout_secs":0,
      "has_yubikey_wraps":false,"has_password":true,"yubikey_present":false,"yubikey_awaiting_tap":false,
      "yubikey_wrap_count":0,"cloud_vault_exists":false,"twofa_enabled":false,"stale_wrap_labels":[]})"));
  auto again = vault_create("other", true);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "Vault already exists");
}

TEST_F(VaultSession, CreateRefusesOverACloudVaultOrOrphanedEntriesAndWritesNothing) {
  write_file(data() / "sync_state.json",
             R"({"pendingChanges":[],"syncEnabled":true,"syncIntervalSecs":900,"cloudVaultExists":true})");
  sync::cloud_vault_exists_cache_reset();
  auto refused = vault_create(kPassword, std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "CLOUD_VAULT_EXISTS: A vault for this account already exists in the cloud. Sync first to download it \u2014 "
            "creating a new vault here would replace it everywhere.");
  EXPECT_FALSE(fs::exists(config_file()));
  EXPECT_THAT(log(), HasSubstr("WARN  [pid="));
  EXPECT_THAT(log(), HasSubstr("[vault] create_vault refused: cloud metadata reports an existing vault (pass force to override)"));

  fs::create_directories(vault_dir());
  write_file(data_file(), "the user's entries");
  auto orphan = vault_create(kPassword, true);
  ASSERT_FALSE(orphan.ok());
  EXPECT_THAT(orphan.error(), StartsWith("Vault already exists: vault.json is here"));
  EXPECT_EQ(read_file(data_file()), "the user's entries");
  EXPECT_FALSE(fs::exists(config_file()));

  fs::remove(data_file());
  // vault.json cannot be written: no half-made vault is left.
  auto faults = std::make_shared<quillon::testing::FaultEnv>();
  core::set_env(faults);
  faults->arm();
  faults->fail_nth(quillon::testing::FaultOp::Rename, 2, ENOSPC);
  auto unsaved = vault_create(kPassword, true);
  env_.restore();
  ASSERT_FALSE(unsaved.ok());
  EXPECT_THAT(unsaved.error(), StartsWith("Write error: "));
  EXPECT_FALSE(fs::exists(config_file()));
  EXPECT_FALSE(fs::exists(data_file()));

  ASSERT_TRUE(vault_create("", true).ok()) << "force creates, and any password is accepted";
  EXPECT_TRUE(vault_config_exists());
}

TEST_F(VaultSession, UnlockRefusalsKeepTheVaultLocked) {
  install_shared();
  const std::string damaged_data = [&] {
    auto env = *encrypted_vault_data_from_json_str(shared_vault().data_text);
    auto ct = *crypto::base64_decode(env.ciphertext);
    ct[0] ^= 1;
    env.ciphertext = crypto::base64_encode(ct);
    return encrypted_vault_data_to_json(env);
  }();
  auto config = *vault_config_from_json_str(shared_vault().config_text);
  VaultConfig no_salt = config;
  no_salt.salt.reset();
  VaultConfig keyless = no_salt;
  keyless.password_hash.reset();
  const std::string twofa_data = [&] {
    auto env = *encrypted_vault_data_from_json_str(shared_vault().data_text);
    env.twofa = true;
    return encrypted_vault_data_to_json(env);
  }();

  const struct {
    const char* what;
    std::string password;
    std::optional<std::string> config;  // none: the shared one
    std::optional<std::string> data;    // "": removed
    const char* error;                  // a prefix
  } cases[] = {
      {"wrong password", "wrong", std::nullopt, std::nullopt, "Invalid password"},
      {"damaged data, right password", kPassword, std::nullopt, damaged_data,
       "Vault data could not be decrypted (the password is correct \u2014 the data file may be corrupt): Decryption "
       "error: "},
      {"damaged data, wrong password", "wrong", std::nullopt, damaged_data, "Invalid password"},
      {"not downloaded", kPassword, std::nullopt, "", "Vault data hasn't been downloaded yet \u2014 sync first, then unlock"},
      {"two-factor", kPassword, std::nullopt, twofa_data,
       "Two-factor unlock is enabled: this vault requires your YubiKey tap AND the master password. Insert an "
       "enrolled YubiKey to unlock."},
      {"no salt", kPassword, vault_config_to_json(no_salt), std::nullopt, "Vault config missing salt"},
      {"neither salt nor hash", kPassword, vault_config_to_json(keyless), std::nullopt,
       "Vault has no password \u2014 use YubiKey to unlock"},
      {"unreadable config", kPassword, std::string("{ not json"), std::nullopt, "Parse config error: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(config_file(), c.config.value_or(shared_vault().config_text));
    if (c.data && c.data->empty()) fs::remove(data_file());
    else write_file(data_file(), c.data.value_or(shared_vault().data_text));
    auto r = vault_unlock(c.password);
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.error(), StartsWith(c.error));
    EXPECT_FALSE(vault_unlocked_key());
    EXPECT_EQ(read_file(config_file()), c.config.value_or(shared_vault().config_text)) << "files stay as they were";
  }
}

// vault.json that this user may not read (as mode 000 does for anyone but
// root): the answer names the file's reason, never corruption, and the log
// has it.
TEST_F(VaultSession, AnUnreadableDataFileIsReportedAsUnreadable) {
  class NoReadEnv final : public quillon::testing::ForwardingEnv {
   public:
    explicit NoReadEnv(fs::path refused) : refused_(std::move(refused)) {}
    core::Result<std::unique_ptr<core::ReadableFile>> open_readable(const core::Path& p) override {
      if (p == refused_) return core::err(std::strerror(EACCES));
      return ForwardingEnv::open_readable(p);
    }

   private:
    fs::path refused_;
  };
  install_shared();
  auto env_before = core::env_shared();
  core::set_env(std::make_shared<NoReadEnv>(data_file()));
  for (const char* password : {kPassword, "wrong"}) {
    auto r = vault_unlock(password);
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.error(), StartsWith("The vault data file cannot be read (Permission denied)")) << password;
    EXPECT_THAT(r.error(), Not(HasSubstr("corrupt")));
  }
  EXPECT_FALSE(vault_unlocked_key());
  EXPECT_THAT(log(), HasSubstr("vault.json cannot be read: Permission denied"));
  core::set_env(env_before);
  EXPECT_EQ(read_file(data_file()), shared_vault().data_text) << "the file stays where it is";
}

TEST_F(VaultSession, UnlockAnswersMaskedEntriesAndBootstrapsOneContentKey) {
  install_shared();
  VaultEntry e;
  e.id = "e1";
  e.name = "Bank";
  e.abbreviation = "bnk";
  e.password = "hunter2";
  e.createdAt = e.updatedAt = "t";
  ASSERT_TRUE(vault_data_save({e}, shared_vault().key, 0, false).ok());

  auto r = vault_unlock(kPassword);
  ASSERT_TRUE(r.ok()) << r.error();
  auto list = nlohmann::json::parse(r->text);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["password_preview"], "********");
  EXPECT_FALSE(list[0].contains("password"));
  EXPECT_EQ(r->text.find("hunter2"), std::string::npos);
  EXPECT_EQ(vault_entries_snapshot().at(0).password, "hunter2");
  EXPECT_EQ(*vault_session_salt(), shared_vault().salt);
  EXPECT_EQ(status_json()["entry_count"], 1);

  auto config = vault_config_load();
  ASSERT_EQ(config->contentKeys.size(), 1u);
  EXPECT_THAT(log(), HasSubstr("[vault/2fa] content keys: bootstrapped " + config->contentKeys[0].keyId));
  EXPECT_EQ(vault_session_current_content_key_id(), config->contentKeys[0].keyId);
  vault_lock();
  ASSERT_TRUE(vault_unlock(kPassword).ok());
  EXPECT_EQ(vault_config_load()->contentKeys.size(), 1u) << "no second bootstrap";
  wait_for_upgrades();
}

TEST_F(VaultSession, AWeakOrMissingHashIsUpgradedInTheBackground) {
  install_shared();
  auto weak = crypto::argon2id_phc_hash(kPassword, {19456, 2, 1});
  ASSERT_TRUE(weak.ok());
  for (std::optional<std::string> stored : {std::optional<std::string>(*weak), std::optional<std::string>()}) {
    SCOPED_TRACE(stored ? "weak" : "missing");
    auto config = *vault_config_from_json_str(shared_vault().config_text);
    config.password_hash = stored;
    write_file(config_file(), vault_config_to_json(config));
    ASSERT_TRUE(vault_unlock(kPassword).ok());
    wait_for_upgrades();
    auto upgraded = vault_config_load();
    ASSERT_TRUE(upgraded.ok());
    EXPECT_THAT(upgraded->password_hash.value_or(""), StartsWith("$argon2id$v=19$m=65536,t=4,p=4$"));
    EXPECT_TRUE(crypto::argon2_phc_verify(kPassword, *upgraded->password_hash));
    EXPECT_EQ(upgraded->salt, config.salt) << "the key salt never changes";
    vault_lock();
  }
  EXPECT_THAT(log(), HasSubstr("[vault] password-hash upgraded to strong Argon2id params (m=65536 KiB, t=4, p=4)"));
}

TEST(PasswordHash, WeakMeansTooLittleMemoryOrTooFewIterations) {
  const struct {
    const char* phc;
    bool weak;
  } cases[] = {
      {"$argon2id$v=19$m=65536,t=4,p=4$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNoaGFzaA", false},
      {"$argon2id$v=19$m=19456,t=4,p=4$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNoaGFzaA", true},
      {"$argon2id$v=19$m=65536,t=2,p=4$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNoaGFzaA", true},
      {"$argon2id$v=19$m=65536,t=4,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNoaGFzaA", false},
      {"$argon2i$v=19$m=131072,t=8,p=2$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNoaGFzaA", false},
      {"$argon2id$m=65536,t=4,p=4$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNoaGFzaA", false},
      {"$scrypt$ln=16,r=8,p=1$c2FsdA$aGFzaA", true},
      {"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(password_hash_needs_upgrade(c.phc), c.weak) << c.phc;
}

TEST_F(VaultSession, AKeyThatCannotBeKeptIsReportedAndTheVaultStaysLocked) {
  install_shared();
  crypto::key_protection_reset_for_testing([](void*, size_t) -> core::Status { return core::err("no memlock"); });
  auto r = vault_unlock(kPassword);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "key not kept, vault stays locked: in-memory key protection unavailable");
  EXPECT_FALSE(status_json()["unlocked"]);
  EXPECT_TRUE(vault_entries_snapshot().empty());
  EXPECT_EQ(read_file(config_file()), shared_vault().config_text) << "no content key, no hash upgrade";
}

TEST_F(VaultSession, AnIdleVaultLocksAt300SecondsUnlessItMayStayOpen) {
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  sign_in("user-1");
  VaultEntry e;
  e.id = "e1";
  e.password = "pw";
  open_shared({e});

  clock->advance(std::chrono::milliseconds(500));
  EXPECT_EQ(status_json()["lock_timeout_secs"], 299);
  clock->advance(std::chrono::milliseconds(298'500));
  auto at299 = status_json();
  EXPECT_EQ(at299["unlocked"], true);
  EXPECT_EQ(at299["lock_timeout_secs"], 1);
  EXPECT_EQ(at299["entry_count"], 1);
  clock->advance(std::chrono::seconds(1));
  EXPECT_EQ(vault_session_lock_timeout_secs(), 0u);
  EXPECT_FALSE(vault_auto_lock_check());
  EXPECT_TRUE(vault_entries_snapshot().empty()) << "the entries left memory";
  EXPECT_FALSE(vault_unlocked_key());

  EXPECT_FALSE(vault_expansion_entries()) << "the expansion check finds nothing while locked";

  // Activity restarts the count: a command's touch, or the expansion check.
  open_shared({e});
  clock->advance(std::chrono::seconds(200));
  vault_session_touch();
  clock->advance(std::chrono::seconds(200));
  EXPECT_TRUE(vault_auto_lock_check());
  clock->advance(std::chrono::seconds(99));
  auto typed = vault_expansion_entries();
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->size(), 1u);
  clock->advance(std::chrono::seconds(200));
  EXPECT_TRUE(vault_auto_lock_check()) << "typing kept it open";

  // Kept open by the setting, or by two-factor mode; the count still runs down.
  set_stay_unlocked(true);
  clock->advance(std::chrono::seconds(10'000));
  EXPECT_TRUE(vault_auto_lock_check());
  EXPECT_EQ(vault_session_lock_timeout_secs(), 0u);
  set_stay_unlocked(false);
  EXPECT_FALSE(vault_auto_lock_check());

  crypto::Key32 key = shared_vault().key;
  ASSERT_TRUE(vault_session_install(key, {e}, 1, true).ok());
  clock->advance(std::chrono::seconds(10'000));
  EXPECT_TRUE(vault_auto_lock_check());
  EXPECT_EQ(vault_session_epoch().epoch, 1u);
  EXPECT_FALSE(vault_session_salt()) << "a two-factor session keeps no salt";
}

TEST_F(VaultSession, StatusWhileSignedOutIsAllFalseAndStaleLabelsFollowTheStoredEpoch) {
  install_shared();
  auto config = *vault_config_from_json_str(shared_vault().config_text);
  config.yubikeyWraps = {{"old", 1u, "c", "k", "n", "w", "t", 0, false}, {"new", 2u, "c", "k", "n", "w", "t", 2, false}};
  config.pivWraps = {{"card", 3, 130, "a", "b", "c", "d", "e", "t", 1, false}};
  write_file(config_file(), vault_config_to_json(config));
  auto env = *encrypted_vault_data_from_json_str(shared_vault().data_text);
  env.epoch = 2;
  write_file(data_file(), encrypted_vault_data_to_json(env));
  yubikey_awaiting_tap().store(true);
  auto s = status_json();
  yubikey_awaiting_tap().store(false);
  EXPECT_EQ(s["has_yubikey_wraps"], true);
  EXPECT_EQ(s["yubikey_wrap_count"], 3);
  EXPECT_EQ(s["yubikey_awaiting_tap"], true);
  EXPECT_EQ(s["stale_wrap_labels"], nlohmann::json::array({"old", "card"}));

  auto signed_out = nlohmann::json::parse(vault_status_json(vault_get_status(false)));
  EXPECT_EQ(signed_out, nlohmann::json::parse(vault_status_json(VaultStatus{})));
  for (const auto& [k, v] : signed_out.items())
    EXPECT_TRUE(v == false || v == 0 || v == nlohmann::json::array()) << k;
}

TEST_F(VaultSession, ResetLocksAndRemovesBothFiles) {
  open_shared();
  ASSERT_TRUE(vault_reset().ok());
  EXPECT_FALSE(vault_unlocked_key());
  EXPECT_FALSE(fs::exists(config_file()));
  EXPECT_FALSE(fs::exists(data_file()));
  EXPECT_TRUE(vault_reset().ok()) << "nothing to reset is fine";
  EXPECT_FALSE(status_json()["exists"]);
}

TEST_F(VaultSession, TheVerifierDecidesTheWrapPasswordInTwoFactorMode) {
  open_shared();
  EXPECT_EQ(vault_session_verifier_check("x"), VerifierCheck::Missing);
  auto off = wrap_password_check(std::string("pw"));
  ASSERT_TRUE(off.ok());
  EXPECT_FALSE(*off) << "no password is mixed in while two-factor mode is off";
  auto env = *encrypted_vault_data_from_json_str(shared_vault().data_text);
  env.twofa = true;
  write_file(data_file(), encrypted_vault_data_to_json(env));
  EXPECT_EQ(wrap_password_check(std::nullopt).error(),
            "2FA is enabled \u2014 enrolling a YubiKey requires the master password (the wrap must mix both factors)");
  EXPECT_EQ(wrap_password_check(std::string("pw")).error(),
            "Session is missing its password verifier \u2014 lock and unlock the vault, then retry");
}

}  // namespace
}  // namespace quillon::vault::testing
