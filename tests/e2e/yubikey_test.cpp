// Security keys in the running program: a simulated key plugged in through
// the control server, enrolled for the signed-in user's open vault with a
// password proof, listed, a tap recorded and spent on the removal of the
// wrap; vault_config.json follows each step.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "local_backend/local_backend.h"
#include "support/http_client.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

using namespace quillon::testing;
namespace fs = std::filesystem;

namespace {

nlohmann::json json_of(const HttpResult& r) { return nlohmann::json::parse(r.body); }

}  // namespace

TEST(YubiKeyEndToEnd, EnrolListAuthorizeByTapAndRemove) {
  TempDir root, backend_dir;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok()) << backend.error();
  auto dana = (*backend)->store().add_user("dana@example.com", "pw-dana");
  ASSERT_TRUE(dana.ok());
  fs::create_directories(root.path() / "quillex");
  write_file(root.path() / "quillex" / "backend.json",
             nlohmann::json{{"url", (*backend)->url()}, {"anonKey", "anon-e2e"}}.dump());

  Program p(root.path());
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  Endpoint e = endpoint_of(p.main_window_url());
  const std::string kMaster = "Master-Pass-5521";

  // Not signed in: detection sees nothing, the rest is refused.
  ASSERT_EQ(p.control_status("/yubikeys", {{"serial", 7001}, {"present", true}}), 200);
  EXPECT_EQ(call(e, "vault_yubikey_detect").body, R"({"detected":false,"serial":null,"name":null})");
  EXPECT_EQ(call(e, "vault_yubikey_list_wraps").body, "\"Not authenticated\"");

  auto login = call(e, "auth_login", nlohmann::json{{"email", "dana@example.com"}, {"password", "pw-dana"}}.dump());
  ASSERT_EQ(json_of(login)["success"], true) << login.body;
  bool key_held = false;
  for (int i = 0; i < 200 && !key_held; ++i) {
    key_held = json_of(call(e, "zcrypt_status"))["available"] == true;
    if (!key_held) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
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
  for (const auto& entry : fs::recursive_directory_iterator(root.path()))
    if (entry.path().filename() == "vault_config.json") config = entry.path();
  ASSERT_FALSE(config.empty());
  EXPECT_TRUE(nlohmann::json::parse(read_file(config))["yubikeyWraps"].empty());
  EXPECT_EQ(call(e, "vault_yubikey_list_wraps").body, "[]");
}
