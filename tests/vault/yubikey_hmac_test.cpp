// Challenge-response wraps against the host's simulated keys: the lock, the
// challenge worker and its deadline, creating and opening wraps.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fmt/core.h>

#include "app/data_folder.h"
#include "app/logger.h"
#include "core/clock.h"
#include "crypto/aead.h"
#include "crypto/base64.h"
#include "support/data_root.h"
#include "platform/host/sim_yubikey.h"
#include "vault/yubikey/hmac_wrap.h"
#include "vault/yubikey/usb_key.h"
#include "vault/yubikey/yubikey_lock.h"

namespace quillon::vault::yubikey {
namespace {

using namespace platform::host;
using namespace std::chrono_literals;

class HmacWraps : public ::testing::Test {
 protected:
  void SetUp() override { sim_yubikeys_reset(); }
  void TearDown() override {
    core::set_clock(nullptr);
    yubikey_threads().wait_idle();
    sim_yubikeys_reset();
  }
  // Plugs a key in and programs its slot 2.
  static void plug_programmed(uint32_t serial, SimTouch touch = {}) {
    sim_yubikey_plug({serial, {"otp", "ccid"}, touch});
    auto ctx = usb_key_init(sim_usb_bus());
    auto key = usb_key_find(*ctx.value, serial);
    ASSERT_TRUE(key.ok());
    std::array<uint8_t, 20> secret;
    for (size_t i = 0; i < 20; ++i) secret[i] = static_cast<uint8_t>(serial + i);
    ASSERT_TRUE(usb_key_write_slot2(*ctx.value, *key.value, secret).ok());
  }
};

TEST_F(HmacWraps, LockIsExclusiveAndATakerGoesOnAfterTwentyFiveSeconds) {
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  auto first = yubikey_global_lock("detect");
  ASSERT_TRUE(first);
  // A guard is released on the thread that took it.
  std::optional<bool> got;
  std::thread other([&] { got = yubikey_global_lock("program").has_value(); });
  ASSERT_TRUE(clock->await_thread_waiting(other.get_id(), 5000ms));
  clock->advance(24s);
  ASSERT_TRUE(clock->await_thread_waiting(other.get_id(), 5000ms)) << "still waiting before 25 s";
  clock->advance(1s);
  other.join();
  EXPECT_EQ(got, false) << "the taker goes on without the lock";

  // Released while a taker waits: the taker gets it without time passing.
  got.reset();
  std::thread waiter([&] { got = yubikey_global_lock("program").has_value(); });
  ASSERT_TRUE(clock->await_thread_waiting(waiter.get_id(), 5000ms));
  yubikey_lock_release(first);
  EXPECT_FALSE(first);
  waiter.join();
  EXPECT_EQ(got, true);
  core::set_clock(nullptr);
}

TEST(HmacKekInput, PasswordIsJoinedWithAColon) {
  EXPECT_EQ(hmac_kek_input("UkVTUA==", std::nullopt), "UkVTUA==");
  EXPECT_EQ(hmac_kek_input("UkVTUA==", std::string("pa:ss")), "UkVTUA==:pa:ss");
}

TEST_F(HmacWraps, WrapOpensWithTheSameKeyAndStampsTheResponder) {
  plug_programmed(1001);
  crypto::Key32 vault_key = crypto::random_key_32();
  auto wrap = hmac_wrap_create(sim_usb_bus(), vault_key, "Key 1", std::nullopt, std::nullopt, 3);
  ASSERT_TRUE(wrap) << wrap.error();
  EXPECT_EQ(wrap.value().serial, 1001u);
  EXPECT_EQ(wrap.value().epoch, 3u);
  EXPECT_FALSE(wrap.value().requiresPassword);

  // A password given for a wrap without one is ignored.
  auto opened = hmac_wrap_unwrap(sim_usb_bus(), wrap.value(), std::string("ignored"), 1);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened.value().key, vault_key);
  EXPECT_EQ(opened.value().responding_serial, 1001u);

  // Another key's answer does not open it.
  plug_programmed(1002);
  YubiKeyWrap other = wrap.value();
  other.serial = 1002;
  auto wrong = hmac_wrap_unwrap(sim_usb_bus(), other, std::nullopt, 2);
  EXPECT_EQ(wrong.error(), crypto::kDecryptionFailed);
}

TEST_F(HmacWraps, TwoFactorWrapsAndAmbiguousKeysFailBeforeAnyKeyIsAsked) {
  plug_programmed(2001);
  crypto::Key32 vault_key = crypto::random_key_32();
  auto wrap = hmac_wrap_create(sim_usb_bus(), vault_key, "Key 1", 2001u, std::string("master"), 1);
  ASSERT_TRUE(wrap) << wrap.error();
  EXPECT_TRUE(wrap.value().requiresPassword);
  EXPECT_EQ(hmac_wrap_unwrap(sim_usb_bus(), wrap.value(), std::nullopt, 1).error(),
            "Wrap 'Key 1' requires the master password (2FA)");
  EXPECT_EQ(hmac_wrap_unwrap(sim_usb_bus(), wrap.value(), std::string("other"), 1).error(),
            crypto::kDecryptionFailed);
  auto both = hmac_wrap_unwrap(sim_usb_bus(), wrap.value(), std::string("master"), 1);
  ASSERT_TRUE(both) << both.error();
  EXPECT_EQ(both.value().key, vault_key);

  // A wrap without a serial while two keys are in: refused, no challenge sent
  // (the withheld key would otherwise keep the call waiting).
  sim_yubikey_plug({2002, {"otp"}, {SimTouch::Mode::Withheld}});
  YubiKeyWrap legacy = wrap.value();
  legacy.serial.reset();
  legacy.requiresPassword = false;
  auto refused = hmac_wrap_unwrap(sim_usb_bus(), legacy, std::nullopt, 2);
  EXPECT_EQ(refused.error(),
            "Wrap 'Key 1' predates serial targeting and 2 YubiKeys are plugged in — unplug every key except the "
            "one enrolled for this wrap, then retry (a successful unlock records the key so this never asks again)");
}

TEST_F(HmacWraps, UntouchedKeyTimesOutAndItsWorkerLetsGoOfTheLock) {
  plug_programmed(3001, {SimTouch::Mode::Withheld});
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  std::vector<uint8_t> challenge(64, 0x11);
  std::optional<core::Result<HmacChallengeResult>> r;
  std::thread caller([&] { r.emplace(yubikey_hmac_challenge(sim_usb_bus(), challenge, 3001u)); });
  ASSERT_TRUE(clock->await_thread_waiting(caller.get_id(), 5000ms));
  clock->advance(19s);
  ASSERT_TRUE(clock->await_thread_waiting(caller.get_id(), 5000ms)) << "no answer before 20 s";
  clock->advance(1s);
  caller.join();
  ASSERT_TRUE(r && !*r);
  EXPECT_TRUE(r->error().starts_with("YubiKey HMAC challenge timed out after 20s.")) << r->error();
  // The worker stops at its next poll, so the lock is free again at once.
  EXPECT_TRUE(yubikey_threads().wait_idle_for(2000ms));
  EXPECT_TRUE(yubikey_global_lock("hmac", 0ms));
  core::set_clock(nullptr);

  EXPECT_EQ(yubikey_hmac_challenge(sim_usb_bus(), challenge, 9999u, {2000ms, 1000ms}).error(),
            "YubiKey with serial 9999 not found: DeviceNotFound");
  sim_yubikeys_reset();
  EXPECT_EQ(yubikey_hmac_challenge(sim_usb_bus(), challenge, std::nullopt, {2000ms, 1000ms}).error(),
            "No YubiKey found: DeviceNotFound");
}

// The worker's steps are DEBUG lines with their times; the key's answer is
// never among them.
TEST_F(HmacWraps, TheWorkerLogsEachStepButNeverTheAnswer) {
  quillon::testing::TestDataRoot root;
  std::filesystem::create_directories(app::app_data_dir());
  app::session_log_reset_for_testing();
  app::log_set_min_level(app::LogLevel::Debug);
  app::session_log_init();
  plug_programmed(5001);
  std::vector<uint8_t> challenge(32, 0x5A);
  auto r = yubikey_hmac_challenge(sim_usb_bus(), challenge, std::nullopt);
  app::log_set_min_level(app::LogLevel::Info);
  ASSERT_TRUE(r) << r.error();
  const std::string log = quillon::testing::read_file(*app::session_log_path());
  app::session_log_reset_for_testing();

  size_t at = 0;
  for (const char* step : {"hmac_worker: USB backend ready (+", "hmac_worker: target_serial=None (+",
                           "hmac_worker: found YubiKey serial=Some(5001) name=", "hmac_worker: starting HMAC exchange",
                           "hmac_worker: response 20 bytes (+"}) {
    size_t found = log.find(step, at);
    ASSERT_NE(found, std::string::npos) << step << "\n" << log;
    const size_t begin = log.rfind('\n', found) + 1;  // npos + 1 is 0: the first line
    EXPECT_NE(log.substr(begin, found - begin).find(" DEBUG "), std::string::npos) << step;
    at = found;
  }
  const auto& answer = r.value().response;
  EXPECT_EQ(log.find(crypto::base64_encode(answer)), std::string::npos);
  std::string hex;
  for (uint8_t b : answer) hex += fmt::format("{:02x}", b);
  EXPECT_EQ(log.find(hex), std::string::npos);
}

TEST_F(HmacWraps, DetectionListsKeysInBusOrder) {
  EXPECT_TRUE(yubikey_detect_all(sim_usb_bus()).empty());
  EXPECT_FALSE(yubikey_detect(sim_usb_bus()));
  sim_yubikey_plug({41, {"otp", "ccid"}, {}});
  sim_yubikey_plug({42, {"otp", "ccid"}, {}});
  auto all = yubikey_detect_all(sim_usb_bus());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].serial, 41u);
  EXPECT_EQ(all[1].serial, 42u);
  auto first = yubikey_detect(sim_usb_bus());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->serial, 41u);
}

}  // namespace
}  // namespace quillon::vault::yubikey
