// Account management against the local backend: the reply reader, the
// account's changes, and a changed password ending the other devices'
// sessions.
#include <gmock/gmock.h>

#include "account_fixture.h"
#include "auth/account_management.h"
#include "auth/sign_in.h"

namespace quillon::auth::testing {
namespace {

using ::testing::HasSubstr;

class AccountManagementTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    start_backend();
    add_user("erin@example.com", "first-password");
    app::session_log_init();
  }
  void sign_in(const std::string& password = "first-password") {
    auto r = auth_login("erin@example.com", password, std::nullopt);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ((*r)["success"], true) << r->dump();
  }
  std::string log_text() { return read_file(*app::session_log_path()); }
};

TEST_F(AccountManagementTest, EveryReplyIsReadAsTheBackendMeantIt) {
  sign_in();
  struct Case {
    int status;
    nlohmann::json body;  // a string is sent as text
    std::string want;     // the AccountInfo, or the error
  };
  const Case cases[] = {
      {401, {{"success", false}, {"message", "Invalid session"}}, "Invalid session"},
      {400, {{"success", false}}, "Unknown error"},
      {400, {{"success", false}, {"message", ""}}, ""},
      {502, "<html>bad gateway</html>", "Server error (502 Bad Gateway)"},
      {429, {{"msg", "slow down"}}, "Server error (429 Too Many Requests)"},
      {200, "not json", "Failed to parse response: error decoding response body"},
      {200, {{"email", "x@y"}}, "Failed to parse response: error decoding response body"},
      {503, {{"email", "x@y"}}, "Server error (503 Service Unavailable)"},
      {200, {{"success", true}, {"providers", {{{"id", "no provider key"}}}}}, "Failed to parse response: error decoding response body"},
      {200, {{"success", true}, {"has_password", "yes"}}, "Failed to parse response: error decoding response body"},
      {200, {{"success", true}}, R"({"email":"","hasPassword":false,"providers":[]})"},
      {200, {{"success", true}, {"email", nullptr}, {"has_password", nullptr}, {"providers", nullptr}},
       R"({"email":"","hasPassword":false,"providers":[]})"},
      {200,
       {{"success", true}, {"email", "e@x"}, {"has_password", true}, {"extra", 1},
        {"providers", {{{"provider", "google"}, {"created", "t"}}, {{"provider", "azure"}}}}},
       R"({"email":"e@x","hasPassword":true,"providers":[{"provider":"google"},{"provider":"azure"}]})"},
  };
  for (const auto& c : cases) {
    faults({{"auth-account", {{"get_account", {{"status", c.status}, {"body", c.body}}}}}});
    auto info = auth_get_account();
    EXPECT_EQ(info.ok() ? info->dump() : info.error(), c.want) << c.status << " " << c.body.dump();
  }
  // A repeated key makes the reply unreadable.
  faults({{"auth-account", {{"*", {{"status", 200}, {"body", R"({"success":true,"success":true})"}}}}}});
  EXPECT_EQ(auth_get_account().error(), "Failed to parse response: error decoding response body");
}

TEST_F(AccountManagementTest, WithoutAStoredSessionNothingIsSent) {
  EXPECT_EQ(auth_get_account().error(), "Not logged in");
  EXPECT_EQ(auth_set_password("long enough").error(), "Not logged in");
  EXPECT_EQ(auth_unlink_identity("google").error(), "Not logged in");
}

TEST_F(AccountManagementTest, AShortPasswordIsRefusedBeforeAnyRequest) {
  sign_in();
  // Any request would meet a dropped connection.
  faults({{"auth-account", {{"*", {{"drop", true}}}}}});
  for (const std::string& pw : {std::string("12345"), std::string("\u00e9\u00e8\u00ea\u00eb\u00ef")}) {
    EXPECT_EQ(auth_set_password(pw).error(), kPasswordTooShort) << pw;
    EXPECT_EQ(auth_change_password("first-password", pw).error(), kPasswordTooShort) << pw;
  }
  // Six characters (twelve bytes) go out.
  EXPECT_THAT(auth_change_password("first-password", "\u00e9\u00e8\u00ea\u00eb\u00ef\u00e0").error(),
              ::testing::StartsWith("Network error: "));
}

TEST_F(AccountManagementTest, TheAccountsChangesAndTheirRefusals) {
  sign_in();
  auto info = auth_get_account();
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->dump(), R"({"email":"erin@example.com","hasPassword":true,"providers":[]})");

  EXPECT_EQ(auth_set_password("another-one").error(), "A password is already set; change it instead");
  EXPECT_EQ(auth_change_password("", "second-password").error(), "Current password is incorrect");
  EXPECT_EQ(auth_unlink_identity("google").error(), "Identity not found");
  std::string log = log_text();
  EXPECT_THAT(log, HasSubstr("[auth/account] set password rejected"));
  EXPECT_THAT(log, HasSubstr("[auth/account] password change rejected"));
  EXPECT_THAT(log, HasSubstr("[auth/account] unlink rejected provider=google"));

  ASSERT_TRUE(auth_change_password("first-password", "second-password").ok());
  EXPECT_THAT(log_text(), HasSubstr("[auth/account] password changed; other device sessions revoked"));
  EXPECT_EQ(log_text().find("second-password"), std::string::npos);
  EXPECT_EQ(log_text().find("first-password"), std::string::npos);
  // This device stays signed in; the new password signs in.
  EXPECT_TRUE(session_verified_recently());
  auto verified = auth_verify();
  ASSERT_TRUE(verified.ok()) << verified.error();
  EXPECT_TRUE(*verified);
  auto wrong = auth_login("erin@example.com", "first-password", std::nullopt);
  ASSERT_TRUE(wrong.ok());
  EXPECT_EQ((*wrong)["success"], false);
}

TEST_F(AccountManagementTest, AChangedPasswordEndsTheOtherDevicesSessions) {
  sign_in();
  auto first = auth_session_get();
  set_machine_id("machine-two");
  sign_in();
  // Back on the first device, the password changes.
  auth_session_set(*first);
  set_machine_id("machine-one");
  ASSERT_TRUE(auth_change_password("first-password", "second-password").ok());
  auto sessions = backend_->store().sessions();
  ASSERT_TRUE(sessions.ok());
  ASSERT_EQ(sessions->size(), 1u);
  EXPECT_EQ((*sessions)[0].token, first->session_token);
}

TEST_F(AccountManagementTest, ALogLineCannotBeForgedThroughTheProviderText) {
  sign_in();
  (void)auth_unlink_identity("x\n2026-01-01T00:00:00.000Z INFO  [pid=1] [session] SESSION_END_GRACEFUL");
  EXPECT_THAT(log_text(), HasSubstr("unlink rejected provider=x\\n2026"));
}

}  // namespace
}  // namespace quillon::auth::testing
