// Enrolment, listing, removal and tap proofs of challenge-response wraps,
// against the host's simulated keys and a vault in a data root of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <memory>
#include <thread>
#include <atomic>

#include "core/clock.h"
#include "core/strict_json.h"
#include "platform/host/sim_yubikey.h"
#include "vault/storage/vault_data.h"
#include "vault/yubikey/auth_proof.h"
#include "vault/yubikey/enroll.h"
#include "vault/yubikey/removal_guard.h"
#include "vault/yubikey/unlock.h"
#include "vault/yubikey/wrap_commands.h"
#include "vault/twofa/key_unlock.h"
#include "fake_pcsc.h"
#include "vault_fixture.h"

namespace quillon::vault::yubikey {
namespace {

using namespace platform::host;
using namespace std::chrono_literals;
using testing::kPassword;
using testing::read_file;
using testing::write_file;

// Short waits: a withheld touch fails in a fraction of a second.
constexpr ChallengeTimings kFast{std::chrono::milliseconds(300), std::chrono::milliseconds(300),
                                 std::chrono::milliseconds(0)};

AuthProof password_proof(std::string p = kPassword) { return {AuthProof::Kind::Password, std::move(p)}; }
AuthProof tap_proof() { return {AuthProof::Kind::YubiKeyTap, {}}; }

class YubiKeyCommands : public testing::VaultTest {
 protected:
  void SetUp() override {
    VaultTest::SetUp();
    sim_yubikeys_reset();
    open_shared();
  }
  void TearDown() override {
    yubikey_threads().wait_idle();
    sim_yubikeys_reset();
    VaultTest::TearDown();
  }
  static UsbApi& bus() { return sim_usb_bus(); }
  // No smart-card reader: PIV wraps find their key absent.
  KeyBuses keys() { return {sim_usb_bus(), pcsc_}; }
  testing::FakePcsc pcsc_;
  static void plug(uint32_t serial, SimTouch touch = {}) { sim_yubikey_plug({serial, {"otp", "ccid"}, touch}); }
  VaultConfig config() const { return *vault_config_from_json_str(read_file(config_file())); }
  void save(const VaultConfig& c) { ASSERT_TRUE(vault_config_save(c).ok()); }
  // vault.json's epoch and two-factor flag, as a ceremony would leave them.
  void set_stored(uint32_t epoch, bool twofa) {
    auto data = *encrypted_vault_data_from_json_str(read_file(data_file()));
    data.epoch = epoch;
    data.twofa = twofa;
    write_file(data_file(), encrypted_vault_data_to_json(data));
  }
  core::Result<nlohmann::ordered_json> enroll(const std::string& label, std::optional<uint32_t> replace = {},
                                              AuthProof proof = password_proof()) {
    return cmd_yubikey_enroll(keys(), label, proof, replace, kFast);
  }
  // A tap proof that ends in a challenge to a key that withholds its touch:
  // the manual clock is moved on whenever the proof waits on it.
  core::Status verify_untouched(core::ManualClock& clock) {
    std::atomic<bool> done{false};
    std::optional<core::Status> r;
    std::thread t([&] {
      r.emplace(vault_password_proof_verify(keys(), tap_proof(), kFast));
      done = true;
    });
    while (!done)
      if (clock.await_thread_waiting(t.get_id(), 50ms)) clock.advance(kFast.deadline);
    t.join();
    return *r;
  }
  static YubiKeyWrap bare_wrap(std::string label, std::optional<uint32_t> serial, std::string created,
                               uint32_t epoch = 0) {
    YubiKeyWrap w;
    w.label = std::move(label);
    w.serial = serial;
    w.createdAt = std::move(created);
    w.epoch = epoch;
    return w;
  }
};

TEST_F(YubiKeyCommands, EnrolledKeyOpensTheVaultAndTheListShowsIt) {
  plug(1001);
  auto info = enroll("Key 1");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info.value().dump(),
            nlohmann::ordered_json::parse(R"({"label":"Key 1","serial":1001,"createdAt":)" +
                                          nlohmann::json(info.value()["createdAt"]).dump() +
                                          R"(,"epoch":0,"requiresPassword":false,"stale":false,"kind":"hmac","slot":null})")
                .dump());
  EXPECT_TRUE(sim_yubikey_slot2(1001).has_value());
  ASSERT_EQ(config().yubikeyWraps.size(), 1u);
  EXPECT_EQ(config().version, 2u);

  auto opened = vault_try_unlock_with_yubikey(keys(), config(), std::nullopt, 0u, kFast);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened.value().key, shared_vault().key);
  EXPECT_EQ(opened.value().serial, 1001u);
  EXPECT_FALSE(opened.value().via_piv);

  auto list = cmd_yubikey_list_wraps();
  ASSERT_TRUE(list);
  ASSERT_EQ(list.value().size(), 1u);
  EXPECT_EQ(list.value()[0]["label"], "Key 1");
}

TEST_F(YubiKeyCommands, DuplicateSerialIsRefusedUntilReplaced) {
  plug(1001);
  ASSERT_TRUE(enroll("Key 1"));
  auto before = sim_yubikey_slot2(1001);
  auto again = enroll("Key 2");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "DUPLICATE_SERIAL:1001");
  EXPECT_EQ(sim_yubikey_slot2(1001), before) << "slot 2 must not be rewritten";

  auto replaced = enroll("Key 2", 1001u);
  ASSERT_TRUE(replaced) << replaced.error();
  auto wraps = config().yubikeyWraps;
  ASSERT_EQ(wraps.size(), 1u);
  EXPECT_EQ(wraps[0].label, "Key 2");
  EXPECT_EQ(wraps[0].serial, 1001u);
  // The old wrap was made with the old secret; the new one opens.
  EXPECT_TRUE(vault_try_unlock_with_yubikey(keys(), config(), std::nullopt, 0u, kFast));
}

TEST_F(YubiKeyCommands, RefusedEnrolmentsWriteNothing) {
  const std::string original = read_file(config_file());
  struct Case {
    const char* name;
    std::vector<uint32_t> keys;
    std::string label;
    AuthProof proof;
    std::string error;
  } cases[] = {
      {"two keys", {1001, 1002}, "Key 1", password_proof(),
       "Multiple YubiKeys are plugged in — unplug every key except the one being enrolled"},
      {"wrong password", {1001}, "Key 1", password_proof("wrong"), "Master password does not match"},
      {"label of spaces", {1001}, "   ", password_proof(), "Name the key first"},
      {"no key", {}, "Key 1", password_proof(), "No YubiKey found: DeviceNotFound"},
  };
  for (const auto& c : cases) {
    sim_yubikeys_reset();
    for (uint32_t s : c.keys) plug(s);
    auto r = enroll(c.label, std::nullopt, c.proof);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
    for (uint32_t s : c.keys) EXPECT_FALSE(sim_yubikey_slot2(s)) << c.name;
    EXPECT_EQ(read_file(config_file()), original) << c.name;
  }
}

// A USB stack whose start throws: the commands' blocking steps fail as a
// whole, which each command answers with its own prefix.
class ThrowingUsb : public UsbApi {
 public:
  int init() override { throw std::runtime_error("usb stack gone"); }
  void exit() override {}
  int device_list(std::vector<UsbDevice>&) override { return -1; }
  int device_descriptor(UsbDevice, UsbDeviceDescriptor&) override { return -1; }
  uint8_t bus_number(UsbDevice) override { return 0; }
  uint8_t device_address(UsbDevice) override { return 0; }
  int open(UsbDevice, UsbHandle&) override { return -1; }
  void close(UsbHandle) override {}
  int config_descriptor(UsbDevice, uint8_t, UsbConfigDescriptor&) override { return -1; }
  int kernel_driver_active(UsbHandle, int) override { return -1; }
  int get_configuration(UsbHandle, int&) override { return -1; }
  int set_configuration(UsbHandle, int) override { return -1; }
  int release_interface(UsbHandle, int) override { return -1; }
  int string_descriptor_ascii(UsbHandle, uint8_t, std::string&) override { return -1; }
  int control_transfer(UsbHandle, uint8_t, uint8_t, uint16_t, uint16_t, uint8_t*, uint16_t, unsigned) override {
    return -1;
  }
};

TEST_F(YubiKeyCommands, AFailedBlockingStepAnswersWithTheCommandsPrefix) {
  plug(1001);
  ASSERT_TRUE(enroll("Key 1"));  // a wrap for the tap proofs to try
  const std::string original = read_file(config_file());
  ThrowingUsb usb;
  const KeyBuses broken{usb, pcsc_};
  auto status = [](const auto& r) { return r ? core::ok_status() : core::Status(core::err(r.error())); };
  struct Case {
    const char* name;
    std::function<core::Status()> run;
    std::string error;
  } cases[] = {
      {"enrolment", [&] { return status(cmd_yubikey_enroll(broken, "Key 2", password_proof(), {}, kFast)); },
       "Task failed: usb stack gone"},
      {"PIV enrolment", [&] { return status(cmd_piv_enroll(broken, "Card", password_proof(), kFast)); },
       "Task failed: usb stack gone"},
      {"removal with a tap", [&] { return cmd_yubikey_remove_wrap(broken, "Key 1", tap_proof(), kFast); },
       "Auth verify task failed: usb stack gone"},
      {"tap authorisation", [&] { return cmd_yubikey_authorize_via_tap(broken, kFast); },
       "Tap verify task failed: usb stack gone"},
  };
  for (const auto& c : cases) {
    auto r = c.run();
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
    EXPECT_EQ(read_file(config_file()), original) << c.name;
  }
}

TEST_F(YubiKeyCommands, TwoFactorEnrolmentMixesThePasswordAndRefusesATap) {
  set_stored(0, true);
  vault_session_set_verifier(kPassword);
  plug(1001);
  auto tap = enroll("Key 1", std::nullopt, tap_proof());
  ASSERT_FALSE(tap);
  EXPECT_EQ(tap.error(), "2FA is enabled — authorize with your master password");
  EXPECT_FALSE(sim_yubikey_slot2(1001));

  auto info = enroll("Key 1");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info.value()["requiresPassword"], true);
  auto without = vault_try_unlock_with_yubikey(keys(), config(), std::nullopt, 0u, kFast);
  ASSERT_FALSE(without);
  EXPECT_TRUE(without.error().starts_with("No usable YubiKey wrap")) << without.error();
  auto with = vault_try_unlock_with_yubikey(keys(), config(), std::string(kPassword), 0u, kFast);
  ASSERT_TRUE(with) << with.error();
  EXPECT_EQ(with.value().key, shared_vault().key);
}

TEST_F(YubiKeyCommands, AWrapWithoutSerialIsStampedByItsFirstUnlock) {
  plug(1001);
  ASSERT_TRUE(enroll("Key 1"));
  auto c = config();
  c.yubikeyWraps[0].serial.reset();
  c.yubikeyWraps[0].createdAt = "2024-01-01T00:00:00+00:00";
  save(c);

  // Two keys: refused before either key is asked (a withheld touch would
  // time out instead).
  plug(1002, {SimTouch::Mode::Withheld});
  auto refused = vault_try_unlock_with_yubikey(keys(), config(), std::nullopt, 0u, kFast);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "No YubiKey wrap matched: Wrap 'Key 1' predates serial targeting and 2 YubiKeys are plugged in — unplug "
            "every key except the one enrolled for this wrap, then retry (a successful unlock records the key so this "
            "never asks again)");

  ASSERT_TRUE(sim_yubikey_unplug(1002));
  auto opened = vault_try_unlock_with_yubikey(keys(), config(), std::nullopt, 0u, kFast);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(config().yubikeyWraps[0].serial, 1001u);
  EXPECT_GT(config().yubikeyWraps[0].createdAt, "2024-01-01T00:00:00+00:00");
}

TEST_F(YubiKeyCommands, PluggedKeysAreTriedFirstAndStaleWrapsNever) {
  plug(1001);
  ASSERT_TRUE(enroll("Key 1"));
  auto c = config();
  // An older wrap for a key that is not plugged in, stored first.
  YubiKeyWrap absent = c.yubikeyWraps[0];
  absent.label = "Away";
  absent.serial = 4242;
  c.yubikeyWraps.insert(c.yubikeyWraps.begin(), absent);
  save(c);
  auto opened = vault_try_unlock_with_yubikey(keys(), config(), std::nullopt, 0u, kFast);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened.value().serial, 1001u);

  set_stored(1, false);
  auto stale = vault_try_unlock_with_yubikey(keys(), config(), std::nullopt, 1u, kFast);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(),
            "No usable YubiKey wrap for the current vault key — enrolled keys may be stale (re-enroll them) or require "
            "the master password");
}

TEST_F(YubiKeyCommands, ListingKeepsTheNewestOfALabelAndPutsPivFirst) {
  set_stored(3, false);
  auto c = config();
  c.yubikeyWraps = {bare_wrap("Key 1", std::nullopt, "2024-01-01T00:00:00+00:00", 3),
                    bare_wrap("Key 1", 7, "2024-02-01T00:00:00+00:00", 2),
                    bare_wrap("Same", 8, "2024-03-01T00:00:00+00:00", 3),
                    bare_wrap("Same", 9, "2024-03-01T00:00:00+00:00", 3)};
  PivWrap piv;
  piv.label = "Card";
  piv.serial = 55;
  piv.slot = 0x9A;
  piv.createdAt = "2024-04-01T00:00:00+00:00";
  piv.epoch = 3;
  c.pivWraps = {piv};
  save(c);

  auto list = cmd_yubikey_list_wraps();
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(list.value().dump(),
            R"([{"label":"Card","serial":55,"createdAt":"2024-04-01T00:00:00+00:00","epoch":3,"requiresPassword":false,"stale":false,"kind":"piv","slot":154},)"
            R"({"label":"Key 1","serial":7,"createdAt":"2024-02-01T00:00:00+00:00","epoch":2,"requiresPassword":false,"stale":true,"kind":"hmac","slot":null},)"
            R"({"label":"Same","serial":8,"createdAt":"2024-03-01T00:00:00+00:00","epoch":3,"requiresPassword":false,"stale":false,"kind":"hmac","slot":null}])");
  ASSERT_EQ(config().yubikeyWraps.size(), 2u) << "the reduced list is saved";
}

TEST_F(YubiKeyCommands, RemovalGuard) {
  struct Case {
    const char* name;
    bool twofa;
    bool password_hash;
    std::vector<std::pair<std::string, uint32_t>> wraps;  // label, epoch
    std::string label;
    bool blocked;
  } cases[] = {
      {"only wrap, no password", false, false, {{"A", 0}}, "A", true},
      {"only wrap, password set", false, true, {{"A", 0}}, "A", false},
      {"unknown label, no password", false, false, {{"A", 0}}, "B", false},
      {"two wraps, no password", false, false, {{"A", 0}, {"B", 5}}, "A", false},
      {"2FA, last current wrap", true, true, {{"A", 1}, {"B", 0}}, "A", true},
      {"2FA, stale wrap", true, true, {{"A", 1}, {"B", 0}}, "B", false},
      {"2FA, one of two current", true, true, {{"A", 1}, {"B", 1}}, "A", false},
  };
  const auto base = config();
  for (const auto& c : cases) {
    set_stored(1, c.twofa);
    auto conf = base;
    if (!c.password_hash) conf.password_hash.reset();
    conf.yubikeyWraps.clear();
    for (auto& [label, epoch] : c.wraps) conf.yubikeyWraps.push_back(bare_wrap(label, 1, "t", c.twofa ? epoch : 0));
    save(conf);
    auto blocker = vault_wrap_removal_blocker(c.label);
    EXPECT_EQ(blocker.has_value(), c.blocked) << c.name;
    EXPECT_EQ(*cmd_yubikey_can_remove(c.label), !c.blocked) << c.name;
  }
}

TEST_F(YubiKeyCommands, RemovalNeedsAKnownLabelAndLeavesTheRest) {
  plug(1001);
  ASSERT_TRUE(enroll("Key 1"));
  const std::string before = read_file(config_file());
  auto unknown = cmd_yubikey_remove_wrap(keys(), "Nope", password_proof(), kFast);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "No YubiKey wrap with label 'Nope'");
  auto wrong = cmd_yubikey_remove_wrap(keys(), "Key 1", password_proof("wrong"), kFast);
  EXPECT_EQ(wrong.error(), "Master password does not match");
  EXPECT_EQ(read_file(config_file()), before);

  ASSERT_TRUE(cmd_yubikey_remove_wrap(keys(), "Key 1", password_proof(), kFast).ok());
  EXPECT_TRUE(config().yubikeyWraps.empty());

  vault_lock_session();
  EXPECT_EQ(cmd_yubikey_remove_wrap(keys(), "Key 1", password_proof(), kFast).error(), "Vault must be unlocked");
}

TEST_F(YubiKeyCommands, PivRemovalTouchesOnlyPivWraps) {
  auto c = config();
  c.yubikeyWraps = {bare_wrap("Both", 1, "t")};
  PivWrap piv;
  piv.label = "Card";
  piv.serial = 55;
  piv.slot = 0x95;
  c.pivWraps = {piv};
  save(c);
  EXPECT_EQ(cmd_piv_remove_wrap(keys(), "Both", password_proof(), kFast).error(), "No PIV wrap with label 'Both'");
  ASSERT_TRUE(cmd_piv_remove_wrap(keys(), "Card", password_proof(), kFast).ok());
  EXPECT_TRUE(config().pivWraps.empty());
  EXPECT_EQ(config().yubikeyWraps.size(), 1u);
  // Now the only wrap of a vault without a master password: the guard refuses.
  c = config();
  c.password_hash.reset();
  save(c);
  set_stored(0, false);
  vault_session_record_tap(core::clock().now());
  EXPECT_EQ(cmd_yubikey_remove_wrap(keys(), "Both", tap_proof(), kFast).error(),
            "Cannot remove the only YubiKey wrap without a master password — vault would become permanently "
            "inaccessible. Set a master password first.");
  EXPECT_EQ(config().yubikeyWraps.size(), 1u);
}

TEST_F(YubiKeyCommands, ATapProofIsGoodOnceWithinAMinute) {
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  plug(1001);
  ASSERT_TRUE(enroll("Key 1"));
  ASSERT_TRUE(cmd_yubikey_authorize_via_tap(keys(), kFast).ok());
  // The key now withholds its touch: only the recorded tap can satisfy a proof.
  plug(1001, {SimTouch::Mode::Withheld});
  clock->advance(59s);
  EXPECT_TRUE(vault_password_proof_verify(keys(), tap_proof(), kFast).ok());
  auto second = verify_untouched(*clock);
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().starts_with("YubiKey re-authentication failed: No YubiKey wrap matched: YubiKey HMAC "
                                         "challenge timed out"))
      << second.error();

  plug(1001);
  ASSERT_TRUE(cmd_yubikey_authorize_via_tap(keys(), kFast).ok());
  plug(1001, {SimTouch::Mode::Withheld});
  clock->advance(60s);
  EXPECT_FALSE(verify_untouched(*clock)) << "a minute old";

  plug(1001);
  ASSERT_TRUE(cmd_yubikey_authorize_via_tap(keys(), kFast).ok());
  plug(1001, {SimTouch::Mode::Withheld});
  vault_lock_session();
  EXPECT_FALSE(verify_untouched(*clock)) << "a lock forgets the tap";
}

TEST_F(YubiKeyCommands, PasswordProofs) {
  EXPECT_TRUE(vault_password_proof_verify(keys(), password_proof(), kFast).ok());
  EXPECT_EQ(vault_password_proof_verify(keys(), password_proof("x"), kFast).error(), "Master password does not match");
  auto c = config();
  c.password_hash.reset();
  save(c);
  EXPECT_EQ(vault_password_proof_verify(keys(), password_proof(), kFast).error(),
            "Vault has no master password set; cannot verify password proof");
  set_stored(0, true);
  EXPECT_EQ(vault_password_proof_verify(keys(), password_proof(), kFast).error(),
            "Session is missing its password verifier — lock and unlock the vault, then retry");
  EXPECT_EQ(tap_authorize(keys(), kFast).error(), "2FA is enabled — authorize with your master password instead of a tap");
}

TEST_F(YubiKeyCommands, StartUnlockChallengeExplainsWhyNot) {
  EXPECT_EQ(vault::cmd_yubikey_start_unlock_challenge(keys(), kFast).error(), "Vault is already unlocked");
  vault_lock_session();
  EXPECT_EQ(vault::cmd_yubikey_start_unlock_challenge(keys(), kFast).error(), "No YubiKey wraps configured");
  auto c = config();
  c.yubikeyWraps = {bare_wrap("A", 1, "t")};
  save(c);
  EXPECT_EQ(vault::cmd_yubikey_start_unlock_challenge(keys(), kFast).error(), "No YubiKey detected");
  set_stored(0, true);
  EXPECT_EQ(vault::cmd_yubikey_start_unlock_challenge(keys(), kFast).error(),
            "2FA is enabled — unlock with your master password and a tap (vault_unlock_twofa)");
}

TEST_F(YubiKeyCommands, DetectionAnswersNothingWithoutASignIn) {
  plug(1001);
  EXPECT_EQ(cmd_yubikey_detect(bus()).dump(), R"({"detected":true,"serial":1001,"name":"YubiKey OTP+FIDO+CCID"})");
  EXPECT_EQ(cmd_yubikey_detect_all(bus()).size(), 1u);
  auth::auth_session_clear();
  EXPECT_EQ(cmd_yubikey_detect(bus()).dump(), R"({"detected":false,"serial":null,"name":null})");
  EXPECT_TRUE(cmd_yubikey_detect_all(bus()).empty());
}

TEST(AuthProofReading, Cases) {
  struct Case {
    const char* json;
    std::optional<AuthProof::Kind> kind;  // none: invalid
  } cases[] = {
      {R"({"kind":"password","password":"pw","extra":1})", AuthProof::Kind::Password},
      {R"({"kind":"yubi_key_tap"})", AuthProof::Kind::YubiKeyTap},
      {R"({"kind":"password"})", std::nullopt},
      {R"({"kind":"yubiKeyTap"})", std::nullopt},
      {R"({"password":"pw"})", std::nullopt},
      {R"("password")", std::nullopt},
  };
  for (const auto& c : cases) {
    auto v = core::parse_json(c.json, core::JsonForm::Value);
    ASSERT_TRUE(v) << c.json;
    auto proof = auth_proof_from_json(v.value());
    EXPECT_EQ(proof.ok(), c.kind.has_value()) << c.json;
    if (proof.ok() && c.kind) {
      EXPECT_EQ(proof.value().kind, *c.kind) << c.json;
    }
  }
  // Without its tag the proof has no value to read.
  auto untagged = core::parse_json(R"({"password":"pw"})", core::JsonForm::Value);
  ASSERT_TRUE(untagged);
  auto proof = auth_proof_from_json(untagged.value());
  ASSERT_FALSE(proof.ok());
  EXPECT_EQ(proof.error().message, "value is missing");
}

}  // namespace
}  // namespace quillon::vault::yubikey
