// What the key ceremonies leave behind when a write fails, one row per
// failing step, through a failing environment: vault_config.json, vault.json
// and the session afterwards, and that the vault still opens.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "support/fault_env.h"
#include "vault/twofa/key_only.h"
#include "vault/twofa/key_unlock.h"
#include "vault/twofa/twofa_switch.h"
#include "vault/vault_commands.h"
#include "vault/yubikey/unlock.h"
#include "ceremony_fixture.h"

namespace quillon::vault {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using quillon::testing::FaultEnv;
using quillon::testing::FaultOp;
using testing::kFast;
using testing::kPassword;
using testing::read_file;
using namespace platform::host;

constexpr const char* kConfigName = "vault_config.json";
constexpr const char* kDataName = "vault.json";

// Where a write of one file fails: its Nth atomic replacement.
struct Fault {
  const char* file;
  int nth;
};

class CeremonyFaults : public testing::CeremonyTest {
 public:
  // Runs `ceremony` with the fault in place; answers its error text ("" on
  // success).
  std::string with_fault(Fault f, const std::function<std::string()>& ceremony) {
    auto faults = std::make_shared<FaultEnv>();
    core::set_env(faults);
    faults->arm();
    faults->fail_nth_of(f.file, FaultOp::Rename, f.nth, ENOSPC);
    std::string error = ceremony();
    env_.restore();
    return error;
  }
  std::string enable(const std::string& password = kPassword) {
    auto r = twofa_enable_task(keys(), password, kFast);
    return r ? "" : r.error();
  }
  std::string disable() {
    auto r = twofa_disable_task(keys(), kPassword, kFast);
    return r ? "" : r.error();
  }
  std::string retire(const yubikey::AuthProof& proof) {
    auto r = retire_hmac_task(keys(), proof);
    return r ? "" : r.error();
  }
  // The key a tap on the current wraps opens, as the key-only unlock would.
  std::optional<crypto::Key32> tap_opens() {
    auto opened = yubikey::vault_try_unlock_with_yubikey(keys(), config(), std::nullopt, stored().epoch, kFast);
    if (!opened) return std::nullopt;
    return opened->key;
  }
};

TEST_F(CeremonyFaults, TurningTwoFactorOn) {
  struct Row {
    const char* step;
    bool key_only;
    Fault fault;
  };
  const Row rows[] = {
      {"config save", false, {kConfigName, 1}},
      {"vault.json write: the config is put back", false, {kDataName, 1}},
      {"vault.json write, YubiKey-only vault: the config is put back", true, {kDataName, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step);
    sim_yubikeys_reset();
    open_shared();
    enroll_piv("Card");
    if (row.key_only) drop_password();
    const std::string config_before = read_file(config_file());
    const std::string data_before = read_file(data_file());

    std::string error = with_fault(row.fault, [&] { return enable(row.key_only ? "new master" : kPassword); });
    EXPECT_THAT(error, StartsWith("Write error: "));
    EXPECT_EQ(read_file(config_file()), config_before);
    EXPECT_EQ(read_file(data_file()), data_before);
    EXPECT_EQ(*session_key(), shared_vault().key) << "open under the old key";
    EXPECT_FALSE(vault_session_epoch().twofa);
    // The vault still opens the way it did.
    EXPECT_EQ(tap_opens(), shared_vault().key);
    if (!row.key_only) {
      vault_lock_session();
      EXPECT_TRUE(vault_unlock(kPassword));
    }
  }
}

TEST_F(CeremonyFaults, TurningTwoFactorOff) {
  struct Row {
    const char* step;
    Fault fault;
    bool changed;  // vault.json and the session moved to the new key
  };
  const Row rows[] = {
      {"vault.json write", {kDataName, 1}, false},
      // The first save is the content keys' re-wrap (the rotation at enabling
      // made one); the second, the final one, fails.
      {"final config save", {kConfigName, 2}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step);
    sim_yubikeys_reset();
    open_shared();
    enroll_piv("Card");
    ASSERT_EQ(enable(), "");
    const std::string config_before = read_file(config_file());
    const std::string data_before = read_file(data_file());

    EXPECT_THAT(with_fault(row.fault, [&] { return disable(); }), StartsWith("Write error: "));
    if (!row.changed) {
      EXPECT_EQ(read_file(config_file()), config_before);
      EXPECT_EQ(read_file(data_file()), data_before);
      EXPECT_TRUE(vault_session_epoch().twofa);
      continue;
    }
    // What the content keys' save wrote: the new hash and the re-made PIV wrap.
    auto c = config();
    EXPECT_TRUE(c.password_hash);
    EXPECT_EQ(c.pivWraps[0].epoch, 2u);
    EXPECT_EQ(stored().epoch, 2u);
    EXPECT_FALSE(stored().twofa);
    EXPECT_FALSE(vault_session_epoch().twofa);
    vault_lock_session();
    EXPECT_TRUE(vault_unlock(kPassword)) << "the salt is unchanged, so the password opens it";
  }
}

TEST_F(CeremonyFaults, RetiringTheChallengeResponseKeys) {
  struct Row {
    const char* step;
    bool key_only;
    Fault fault;
    bool fails;
  };
  const Row rows[] = {
      {"config save", false, {kConfigName, 1}, true},
      {"vault.json write: the config is put back", false, {kDataName, 1}, true},
      {"vault.json write, YubiKey-only vault: the config is put back", true, {kDataName, 1}, true},
      {"second config save (new salt): logged only", false, {kConfigName, 2}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step);
    sim_yubikeys_reset();
    open_shared();
    enroll_hmac("Old", 1001);
    enroll_piv("Card");
    if (row.key_only) drop_password();
    const std::string config_before = read_file(config_file());
    const std::string data_before = read_file(data_file());
    const auto salt_before = config().salt;

    std::string error = with_fault(row.fault, [&] { return retire(row.key_only ? testing::tap_proof() : testing::password_proof()); });
    if (row.fails) {
      EXPECT_THAT(error, StartsWith("Write error: "));
      EXPECT_EQ(read_file(config_file()), config_before);
      EXPECT_EQ(read_file(data_file()), data_before);
      EXPECT_EQ(*session_key(), shared_vault().key);
      EXPECT_EQ(tap_opens(), shared_vault().key) << "the old wraps still open it";
      continue;
    }
    EXPECT_EQ(error, "");
    EXPECT_THAT(log(), HasSubstr("[vault/piv] retire: new salt save FAILED \u2014 the password won't unlock until "
                                 "retirement reruns; PIV still does: Write error: "));
    EXPECT_EQ(stored().epoch, 1u);
    EXPECT_EQ(config().salt, salt_before);
    EXPECT_EQ(tap_opens(), session_key()) << "the PIV key opens the new key";
  }
}

}  // namespace
}  // namespace quillon::vault
