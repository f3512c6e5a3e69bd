// Security keys in the running program: a simulated key plugged in through
// the control server, enrolled for the signed-in user's open vault with a
// password proof, listed, a tap recorded and spent on the removal of the
// wrap; vault_config.json follows each step. (Without a sign-in the
// detection commands answer "nothing inserted": tests/vault.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "signed_in.h"
#include "support/http_client.h"

using namespace quillon::testing;
namespace fs = std::filesystem;

namespace {

nlohmann::json json_of(const HttpResult& r) { return nlohmann::json::parse(r.body); }

}  // namespace

class YubiKeyEndToEnd : public SignedInProgram {};

TEST_F(YubiKeyEndToEnd, EnrolListAuthorizeByTapAndRemove) {
  Program& p = *p_;
  const Endpoint& e = e_;
  const std::string kMaster = "Master-Pass-5521";
  ASSERT_EQ(p.control_status("/yubikeys", {{"serial", 7001}, {"present", true}}), 200);
  ASSERT_EQ(call(e, "vault_create", nlohmann::json{{"password", kMaster}}.dump()).body, "null");
  ASSERT_EQ(call(e, "vault_unlock", nlohmann::json{{"password", kMaster}}.dump()).status, 200);

  EXPECT_EQ(call(e, "vault_yubikey_detect").body, R"({"detected":true,"serial":7001,"name":"YubiKey OTP+FIDO+CCID"})");
  EXPECT_EQ(call(e, "vault_yubikey_detect_all").body, R"([{"serial":7001,"name":"YubiKey OTP+FIDO+CCID"}])");

  const nlohmann::json password_proof = {{"kind", "password"}, {"password", kMaster}};
  auto bad = call(e, "vault_yubikey_enroll", nlohmann::json{{"label", "Key 1"}, {"auth", {{"kind", "password"}}}}.dump());
  EXPECT_NE(bad.body.find("invalid args `auth` for command `vault_yubikey_enroll`"), std::string::npos) << bad.body;
  auto enrolled =
      call(e, "vault_yubikey_enroll", nlohmann::json{{"label", "Key 1"}, {"auth", password_proof}}.dump());
  ASSERT_EQ(enrolled.status, 200) << enrolled.body;
  EXPECT_EQ(json_of(enrolled)["kind"], "hmac");
  EXPECT_EQ(json_of(enrolled)["serial"], 7001);

  auto list = json_of(call(e, "vault_yubikey_list_wraps"));
  ASSERT_EQ(list.size(), 1u) << list.dump();
  EXPECT_EQ(list[0]["label"], "Key 1");
  EXPECT_EQ(list[0]["stale"], false);
  // The only wrap of a vault with a master password may go.
  EXPECT_EQ(call(e, "vault_yubikey_can_remove", R"({"label":"Key 1"})").body, "true");

  // A touch withheld until asked for through the control server.
  ASSERT_EQ(p.control_status("/yubikeys", {{"serial", 7001}, {"present", true}, {"touch", "withheld"}}), 200);
  // The button is pressed until the challenge that waits for it is answered.
  std::atomic<bool> answered{false};
  std::thread toucher([&] {
    while (!answered) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      p.control_status("/yubikeys/7001/touch", nlohmann::json::object());
    }
  });
  auto tapped = call(e, "vault_yubikey_authorize_via_tap");
  answered = true;
  toucher.join();
  ASSERT_EQ(tapped.body, "null");
  auto removed = call(e, "vault_yubikey_remove_wrap",
                      nlohmann::json{{"label", "Key 1"}, {"auth", {{"kind", "yubi_key_tap"}}}}.dump());
  ASSERT_EQ(removed.body, "null");

  fs::path config;
  for (const auto& entry : fs::recursive_directory_iterator(root_.path()))
    if (entry.path().filename() == "vault_config.json") config = entry.path();
  ASSERT_FALSE(config.empty());
  EXPECT_TRUE(nlohmann::json::parse(read_file(config))["yubikeyWraps"].empty());
  EXPECT_EQ(call(e, "vault_yubikey_list_wraps").body, "[]");
}
