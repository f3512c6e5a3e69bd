// USB sign-in keys against the local backend, with a temporary folder put
// behind the volume listing as the stick.
#include <gmock/gmock.h>

#include <regex>

#include "../auth/account_fixture.h"
#include "crypto/aead.h"
#include "crypto/argon2.h"
#include "crypto/base64.h"
#include "auth/sign_in.h"
#include "usb_login/usb_credential.h"
#include "usb_login/usb_manage.h"
#include "support/http_client.h"
#include "usb_login/usb_volumes.h"

namespace quillon::usb_login {
namespace {

using ::testing::HasSubstr;
using quillon::testing::read_file;
using quillon::testing::TempDir;

class UsbKeysTest : public auth::testing::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    start_backend();
    add_user("kim@example.com", "kim-password");
    app::session_log_init();
    auto r = auth::auth_login("kim@example.com", "kim-password", std::nullopt);
    ASSERT_TRUE(r.ok() && (*r)["success"] == true);
    stick_.root = stick_dir_.path();
    stick_.volume_label = "KIMSTICK";
    stick_.vendor = "0781";
    stick_.product = "5581";
    stick_.letter = "E";
    stick_.volume_serial = 0x1a2b;
    usb_volumes_set_source_for_testing([this] { return std::vector<UsbVolume>{stick_}; });
  }
  void TearDown() override {
    usb_volumes_set_source_for_testing(nullptr);
    AccountTest::TearDown();
  }
  std::string log_text() { return read_file(*app::session_log_path()); }
  nlohmann::json backend_keys() { return nlohmann::json::parse(read_file(backend_dir_ / "usb_keys.json"))["keys"]; }

  TempDir stick_dir_;
  UsbVolume stick_;
};

// Opens a credential file as a stick reader would.
nlohmann::ordered_json open_credential(const std::string& identity, const std::string& text) {
  auto env = nlohmann::ordered_json::parse(text);
  auto salt = crypto::base64_decode(env["salt"].get<std::string>());
  auto nonce = crypto::base64_decode(env["nonce"].get<std::string>());
  auto data = crypto::base64_decode(env["data"].get<std::string>());
  EXPECT_TRUE(salt.ok() && nonce.ok() && data.ok());
  EXPECT_EQ(salt->size(), 32u);
  EXPECT_EQ(nonce->size(), 12u);
  auto key = crypto::argon2id_derive_key(crypto::as_bytes(identity), *salt);
  EXPECT_TRUE(key.ok());
  auto plain = crypto::aes_gcm_open(*data, *nonce, *key);
  EXPECT_TRUE(plain.ok()) << plain.error();
  return plain.ok() ? nlohmann::ordered_json::parse(crypto::as_text(*plain)) : nullptr;
}

TEST_F(UsbKeysTest, AnEnrolledStickHoldsItsSecretSealedToItsIdentity) {
  EXPECT_EQ(usb_volume_identity(stick_), "usbv1|vendor=0781|product=5581|serial=|volser=00001a2b");
  EXPECT_EQ(usb_login_list_drives().dump(),
            R"([{"letter":"E","volumeLabel":"KIMSTICK","strongBinding":false,"hasCredential":false}])");

  auto key = usb_login_enroll("e", "Kim's stick");
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_TRUE(std::regex_match(key->dump(), std::regex(
      R"(\{"id":"[0-9a-f-]{36}","label":"Kim's stick","created_at":"[^"]+","last_used_at":null\})")))
      << key->dump();
  EXPECT_THAT(log_text(), HasSubstr("[auth/usb] Enrolled USB key on " + stick_.root.string() +
                                    " (binding=volume-serial only)"));

  std::string text = read_file(stick_.root / ".zorva" / "usb.key");
  EXPECT_EQ(text.back(), '}');
  auto envelope = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(envelope.dump(2), text);
  std::vector<std::string> keys;
  for (auto it = envelope.begin(); it != envelope.end(); ++it) keys.push_back(it.key());
  EXPECT_THAT(keys, ::testing::ElementsAre("version", "salt", "nonce", "data"));
  EXPECT_EQ(envelope["version"], 1);

  auto payload = open_credential(usb_volume_identity(stick_), text);
  std::string secret = payload["key"];
  EXPECT_TRUE(std::regex_match(secret, std::regex("[0-9a-f]{64}")));
  EXPECT_EQ(payload.dump(), R"({"v":1,"key":")" + secret + R"(","email":"kim@example.com","label":"Kim's stick"})");
  // The backend holds the secret's hash, never the secret.
  auto held = backend_keys();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0]["keyHash"], usb_key_hash(secret));
  EXPECT_EQ(read_file(backend_dir_ / "usb_keys.json").find(secret), std::string::npos);
  EXPECT_EQ(log_text().find(secret), std::string::npos);

  // Another stick's identity does not open it.
  UsbVolume other = stick_;
  other.volume_serial = 0x1a2c;
  auto salt = crypto::base64_decode(envelope["salt"].get<std::string>());
  auto nonce = crypto::base64_decode(envelope["nonce"].get<std::string>());
  auto data = crypto::base64_decode(envelope["data"].get<std::string>());
  auto wrong_key = crypto::argon2id_derive_key(crypto::as_bytes(usb_volume_identity(other)), *salt);
  ASSERT_TRUE(wrong_key.ok());
  EXPECT_FALSE(crypto::aes_gcm_open(*data, *nonce, *wrong_key).ok());

  EXPECT_EQ(usb_login_list_drives()[0]["hasCredential"], true);
  auto listed = usb_login_list_keys();
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0], *key);
  ASSERT_TRUE(usb_login_revoke((*key)["id"]).ok());
  EXPECT_EQ(usb_login_list_keys()->dump(), "[]");
  EXPECT_EQ(usb_login_revoke((*key)["id"]).error(), "Key not found");
}

TEST_F(UsbKeysTest, AStrongBindingUsesTheHardwareSerial) {
  stick_.serial = "4C530001";
  auto key = usb_login_enroll("E", "k");
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_THAT(log_text(), HasSubstr("(binding=strong)"));
  auto payload = open_credential("usbv1|vendor=0781|product=5581|serial=4C530001|volser=00001a2b",
                                 read_file(stick_.root / ".zorva" / "usb.key"));
  EXPECT_EQ(payload["label"], "k");
}

TEST_F(UsbKeysTest, AFailedWriteRevokesTheNewKey) {
  // The stick's root is a file: ".zorva" cannot be made under it.
  stick_.root = stick_dir_.path() / "not-a-folder";
  quillon::testing::write_file(stick_.root, "x");
  auto key = usb_login_enroll("e", "k");
  ASSERT_FALSE(key.ok());
  EXPECT_THAT(key.error(), ::testing::StartsWith("Failed to write to the stick: Failed to create " +
                                                 (stick_.root / ".zorva").string() + ": "));
  EXPECT_TRUE(backend_keys().empty());
}

TEST_F(UsbKeysTest, EnrolmentNeedsALetterAndAListedStick) {
  EXPECT_EQ(usb_login_enroll("", "k").error(), "Missing drive letter");
  // Nothing is listed: no request reaches the backend (which is gone).
  usb_volumes_set_source_for_testing(nullptr);
  quillon::testing::DeadPort dead;
  point_at(dead.url());
  EXPECT_EQ(usb_login_list_drives().dump(), "[]");
  EXPECT_EQ(usb_login_enroll("e", "k").error(), "Drive not found \u2014 was the stick removed?");
  EXPECT_EQ(usb_login_enroll("\u00e9", "k").error(), "Drive not found \u2014 was the stick removed?");
  auth::auth_session_clear();
  EXPECT_EQ(usb_login_list_keys().error(), "Not logged in");
  EXPECT_EQ(usb_login_revoke("k").error(), "Not logged in");
}

TEST_F(UsbKeysTest, ManageRepliesAreReadByTheirStatusAndBody) {
  struct Case {
    int status;
    std::string body;
    std::string want;  // the error, or "ok"
  };
  const Case cases[] = {
      {401, R"({"success":false,"message":"Invalid session"})", "Session expired - please login again"},
      {401, "<html>no</html>", "Server error (401 Unauthorized)"},
      {502, "<html>bad gateway</html>", "Server error (502 Bad Gateway)"},
      {429, R"({"msg":"slow down"})", "Server error (429 Too Many Requests)"},
      {200, "{}", "Failed to parse response: missing field `success` at line 1 column 2"},
      {200, R"({"success":true,"keys":[{"id":"k1"}]})",
       "Failed to parse response: missing field `created_at` at line 1 column 35"},
      {400, R"({"success":false,"message":"limit reached","error_code":"E1"})", "ok"},
      {200, R"({"success":true,"key":null,"keys":null})", "ok"},
  };
  for (const auto& c : cases) {
    auto r = usb_manage_reply(net::BackendReply{c.status, c.body});
    EXPECT_EQ(r.ok() ? "ok" : r.error(), c.want) << c.status << " " << c.body;
  }
}

TEST_F(UsbKeysTest, TheBackendsRefusalsBecomeTheCommandsTexts) {
  struct Case {
    std::string action;
    nlohmann::json body;
    std::string want;
  };
  const Case cases[] = {
      {"enroll", {{"success", false}, {"message", "limit reached"}, {"error_code", "E1"}}, "limit reached [E1]"},
      {"enroll", {{"success", false}, {"message", "limit reached"}}, "limit reached"},
      {"enroll", {{"success", false}}, "Enrollment failed"},
      {"enroll", {{"success", true}}, "Enrollment returned no key"},
      {"list", {{"success", false}}, "Failed to list keys"},
      {"list", {{"success", true}}, "[]"},
      {"list", {{"success", true}, {"keys", {{{"id", "k1"}, {"created_at", "t"}}}}},
       R"([{"id":"k1","label":null,"created_at":"t","last_used_at":null}])"},
      {"revoke", {{"success", false}}, "Failed to revoke key"},
      {"revoke", {{"success", false}, {"message", "nope"}}, "nope"},
  };
  for (const auto& c : cases) {
    faults({{"auth-usb-manage", {{c.action, {{"status", 200}, {"body", c.body}}}}}});
    std::string got;
    if (c.action == "enroll") {
      auto r = usb_login_enroll("e", "k");
      got = r.ok() ? r->dump() : r.error();
    } else if (c.action == "list") {
      auto r = usb_login_list_keys();
      got = r.ok() ? r->dump() : r.error();
    } else {
      auto r = usb_login_revoke("k1");
      got = r.ok() ? "null" : r.error();
    }
    EXPECT_EQ(got, c.want) << c.action << " " << c.body.dump();
  }
  // No refused enrolment left a file on the stick.
  EXPECT_FALSE(std::filesystem::exists(stick_.root / ".zorva" / "usb.key"));
}

TEST_F(UsbKeysTest, LocalRemovalDeletesOnlyTheListedSticksCredential) {
  ASSERT_TRUE(usb_login_enroll("e", "k").ok());
  EXPECT_EQ(usb_login_unenroll_local("").error(), "Missing drive letter");
  ASSERT_TRUE(usb_login_unenroll_local("e").ok());
  EXPECT_FALSE(std::filesystem::exists(stick_.root / ".zorva"));
  EXPECT_THAT(log_text(), HasSubstr("[auth/usb] Removed credential file from E:\\"));

  // Without a listed stick, a folder named like the root in the working
  // directory is never touched.
  usb_volumes_set_source_for_testing(nullptr);
  TempDir cwd;
  auto decoy = cwd.path() / "F:\\" / ".zorva" / "usb.key";
  std::filesystem::create_directories(decoy.parent_path());
  quillon::testing::write_file(decoy, "keep");
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(cwd.path());
  auto removed = usb_login_unenroll_local("f");
  std::filesystem::current_path(old);
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_TRUE(std::filesystem::exists(decoy));
  EXPECT_THAT(log_text(), HasSubstr("[auth/usb] Removed credential file from F:\\"));
}

}  // namespace
}  // namespace quillon::usb_login
