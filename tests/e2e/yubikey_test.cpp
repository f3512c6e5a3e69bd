// Security keys in the running program: a simulated key plugged in through
// the control server, enrolled for the signed-in user's open vault with a
// password proof, for challenge-response and then PIV, listed, a tap given
// through the control server recorded and spent on the removal of the PIV
// wrap; vault_config.json follows each step. (Without a sign-in the
// detection commands answer "nothing inserted": tests/vault.)
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "signed_in.h"
#include "support/http_client.h"
#include "support/http_json.h"

using namespace quillon::testing;
namespace fs = std::filesystem;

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

namespace {

// The names of the vault events emitted since `after`, in order.
std::vector<std::string> vault_events(Program& p, int64_t after) {
  std::vector<std::string> out;
  for (const auto& ev : p.control_get("/events?after=" + std::to_string(after))) {
    const std::string name = ev.value("name", "");
    if (name.starts_with("yubikey-") || name.starts_with("vault-")) out.push_back(name);
  }
  return out;
}

int64_t last_event_seq(Program& p) {
  int64_t seq = 0;
  for (const auto& ev : p.control_get("/events")) seq = std::max<int64_t>(seq, ev.value("seq", int64_t{0}));
  return seq;
}

// A command that waits for a touch: called on its own thread while the
// control server presses the key's button until it answers.
HttpResult call_with_touch(Program& p, const Endpoint& e, const std::string& command, const nlohmann::json& args) {
  std::atomic<bool> answered{false};
  HttpResult result;
  std::thread caller([&] {
    result = call(e, command, args.dump());
    answered = true;
  });
  EXPECT_TRUE(eventually(
      [&] {
        p.control_status("/yubikeys/7001/touch", nlohmann::json::object());
        return answered.load();
      },
      std::chrono::seconds(30)));
  caller.join();
  return result;
}

}  // namespace

// Two-factor mode and the key-only vault with a simulated PIV key: turned
// on, the master password alone is refused and the password with a touch
// opens it; turned off, the password alone opens it again; moved to a
// key-only vault, a tap opens it.
TEST_F(YubiKeyEndToEnd, TwoFactorAndKeyOnlyVaultOpenWithATouch) {
  Program& p = *p_;
  const Endpoint& e = e_;
  const std::string kMaster = "Master-Pass-5521";
  const nlohmann::json password_proof = {{"kind", "password"}, {"password", kMaster}};
  ASSERT_EQ(p.control_status("/yubikeys", {{"serial", 7001}, {"present", true}}), 200);
  ASSERT_EQ(call(e, "vault_create", nlohmann::json{{"password", kMaster}}.dump()).body, "null");
  ASSERT_EQ(call(e, "vault_unlock", nlohmann::json{{"password", kMaster}}.dump()).status, 200);
  ASSERT_EQ(call(e, "vault_piv_enroll", nlohmann::json{{"label", "Key 1"}, {"auth", password_proof}}.dump()).status, 200);
  ASSERT_EQ(call(e, "vault_create_entry",
                 R"({"entry":{"name":"Bank","abbreviation":"bk","password":"s3cret","tags":[]}})")
                .status,
            200);

  auto on = call(e, "vault_twofa_enable", nlohmann::json{{"password", kMaster}}.dump());
  ASSERT_EQ(on.status, 200) << on.body;
  EXPECT_EQ(json_of(on)["rewrappedLabel"], "Key 1");
  EXPECT_EQ(json_of(on)["epoch"], 1);
  ASSERT_EQ(call(e, "vault_lock").body, "null");
  auto refused = call(e, "vault_unlock", nlohmann::json{{"password", kMaster}}.dump());
  EXPECT_NE(refused.body.find("Two-factor unlock is enabled"), std::string::npos) << refused.body;

  ASSERT_EQ(p.control_status("/yubikeys", {{"serial", 7001}, {"present", true}, {"touch", "withheld"}}), 200);
  const int64_t before = last_event_seq(p);
  auto wrong = call_with_touch(p, e, "vault_unlock_twofa", {{"password", "not-the-master"}});
  EXPECT_EQ(wrong.body, R"("Invalid password — or this YubiKey is not enrolled for this vault")");
  auto opened = call_with_touch(p, e, "vault_unlock_twofa", {{"password", kMaster}});
  ASSERT_EQ(opened.status, 200) << opened.body;
  ASSERT_EQ(json_of(opened).size(), 1u);
  EXPECT_EQ(json_of(opened)[0]["name"], "Bank");
  EXPECT_EQ(json_of(opened)[0]["password_preview"], "********");
  EXPECT_EQ(opened.body.find("s3cret"), std::string::npos);
  EXPECT_EQ(vault_events(p, before), (std::vector<std::string>{"yubikey-awaiting-tap", "yubikey-tap-timeout",
                                                                "yubikey-awaiting-tap", "vault-unlocked"}));

  auto off = call(e, "vault_twofa_disable", nlohmann::json{{"password", kMaster}}.dump());
  ASSERT_EQ(off.status, 200) << off.body;
  EXPECT_EQ(json_of(off)["epoch"], 2);
  ASSERT_EQ(call(e, "vault_lock").body, "null");
  ASSERT_EQ(call(e, "vault_unlock", nlohmann::json{{"password", kMaster}}.dump()).status, 200);

  auto moved = call(e, "vault_yubikey_migrate_from_password",
                    nlohmann::json{{"label", "Key 1"}, {"auth", password_proof}, {"piv", true}}.dump());
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(json_of(moved)["label"], "Key 1");
  ASSERT_EQ(call(e, "vault_lock").body, "null");
  EXPECT_EQ(call(e, "vault_unlock", nlohmann::json{{"password", kMaster}}.dump()).body,
            R"("Vault has no password — use YubiKey to unlock")");
  const int64_t before_tap = last_event_seq(p);
  ASSERT_EQ(call(e, "vault_yubikey_start_unlock_challenge").body, "null");
  EXPECT_TRUE(eventually(
      [&] {
        p.control_status("/yubikeys/7001/touch", nlohmann::json::object());
        return json_of(call(e, "vault_get_status"))["unlocked"] == true;
      },
      std::chrono::seconds(30)));
  // "vault-unlocked" is emitted once the vault is open: the status can say so first.
  EXPECT_TRUE(eventually([&] { return vault_events(p, before_tap).size() >= 2; }, std::chrono::seconds(30)));
  EXPECT_EQ(vault_events(p, before_tap), (std::vector<std::string>{"yubikey-awaiting-tap", "vault-unlocked"}));
  EXPECT_EQ(json_of(call(e, "vault_get_all_entries")).size(), 1u);
}
