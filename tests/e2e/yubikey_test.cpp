// Security keys in the running program: a simulated key plugged in through
// the control server, enrolled for the signed-in user's open vault with a
// password proof, for challenge-response and then PIV, listed, a tap given
// through the control server recorded and spent on the removal of the PIV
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

  // The same key's PIV application: a new key in the highest retired slot.
  auto piv = call(e, "vault_piv_enroll", nlohmann::json{{"label", "Key 2"}, {"auth", password_proof}}.dump());
  ASSERT_EQ(piv.status, 200) << piv.body;
  EXPECT_EQ(json_of(piv)["kind"], "piv");
  EXPECT_EQ(json_of(piv)["slot"], 0x95);
  auto again = call(e, "vault_piv_enroll", nlohmann::json{{"label", " Key 2 "}, {"auth", password_proof}}.dump());
  EXPECT_NE(again.body.find("A key named 'Key 2' is already enrolled"), std::string::npos) << again.body;

  auto list = json_of(call(e, "vault_yubikey_list_wraps"));
  ASSERT_EQ(list.size(), 2u) << list.dump();
  EXPECT_EQ(list[0]["kind"], "piv");
  EXPECT_EQ(list[0]["label"], "Key 2");
  EXPECT_EQ(list[1]["kind"], "hmac");
  EXPECT_EQ(list[1]["label"], "Key 1");
  EXPECT_EQ(list[1]["stale"], false);
  EXPECT_EQ(call(e, "vault_yubikey_can_remove", R"({"label":"Key 2"})").body, "true");

  // A touch withheld until given through the control server: the tap is
  // answered by the card once the route presses the button.
  ASSERT_EQ(p.control_status("/yubikeys", {{"serial", 7001}, {"present", true}, {"touch", "withheld"}}), 200);
  std::atomic<bool> answered{false};
  HttpResult tapped;
  std::thread tapper([&] {
    tapped = call(e, "vault_yubikey_authorize_via_tap");
    answered = true;
  });
  EXPECT_TRUE(eventually(
      [&] {
        p.control_status("/yubikeys/7001/touch", nlohmann::json::object());
        return answered.load();
      },
      std::chrono::seconds(20)));
  tapper.join();
  ASSERT_EQ(tapped.body, "null");
  auto removed = call(e, "vault_piv_remove_wrap",
                      nlohmann::json{{"label", "Key 2"}, {"auth", {{"kind", "yubi_key_tap"}}}}.dump());
  ASSERT_EQ(removed.body, "null");

  fs::path config;
  for (const auto& entry : fs::recursive_directory_iterator(root_.path()))
    if (entry.path().filename() == "vault_config.json") config = entry.path();
  ASSERT_FALSE(config.empty());
  auto stored = nlohmann::json::parse(read_file(config));
  EXPECT_TRUE(stored["pivWraps"].empty());
  ASSERT_EQ(stored["yubikeyWraps"].size(), 1u);
  EXPECT_EQ(stored["yubikeyWraps"][0]["label"], "Key 1");
  list = json_of(call(e, "vault_yubikey_list_wraps"));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["kind"], "hmac");
}
