// The password-reset request: its reply reader, and a whole reset against
// the local backend (the mail, its link, the reset page, the rate limit).
#include <gmock/gmock.h>

#include <regex>

#include "account_fixture.h"
#include "auth/password_reset.h"
#include "auth/sign_in.h"
#include "net/site_config.h"
#include "support/http_client.h"

namespace quillon::auth::testing {
namespace {

using ::testing::HasSubstr;

TEST(PasswordResetReply, StatusAndBodyGiveTheAnswer) {
  struct Case {
    int status;
    std::string body;
    std::string want;  // "" for success
  };
  const Case cases[] = {
      {200, "", ""},
      {204, "<not json>", ""},
      {429, R"({"msg":"slow down"})", "Too many reset requests. Please wait a few minutes and try again."},
      {400, "", "Failed to request password reset (400 Bad Request)"},
      {422, R"({"msg":"Email address invalid"})", "Email address invalid (422 Unprocessable Entity)"},
      {400, R"({"msg":5,"error_description":"no such user"})", "no such user (400 Bad Request)"},
      {500, R"({"msg":""})", " (500 Internal Server Error)"},
      {502, "<html>bad gateway</html>", "Failed to request password reset (502 Bad Gateway)"},
      {599, R"({"error_description":"odd"})", "odd (599 <unknown status code>)"},
  };
  for (const auto& c : cases) {
    auto r = password_reset_reply(c.status, c.body);
    EXPECT_EQ(r.ok() ? "" : r.error(), c.want) << c.status << " " << c.body;
  }
}

class PasswordResetTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    net::site_config_reset_for_testing();
    start_backend();
    add_user("frank@example.com", "old-password");
  }
  void TearDown() override {
    net::site_config_reset_for_testing();
    AccountTest::TearDown();
  }
  std::vector<std::string> mails() {
    std::vector<std::string> out;
    auto dir = backend_dir_.path() / "mail";
    if (!std::filesystem::exists(dir)) return out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(read_file(e.path()));
    return out;
  }
};

TEST_F(PasswordResetTest, TheMailedLinkSetsANewPassword) {
  write_file(data() / "site.json", R"({"url":"https://site.example/"})");
  ASSERT_TRUE(auth_request_password_reset("frank@example.com").ok());
  auto sent = mails();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_THAT(sent[0], HasSubstr("To: frank@example.com"));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(sent[0], m, std::regex(R"(http://127\.0\.0\.1:(\d+)(/auth/v1/reset\?token=([0-9a-f]+)\S*))")));
  EXPECT_THAT(m[2].str(), HasSubstr("redirect_to=https%3A%2F%2Fsite.example%2Fen%2Fauth%2Freset-password"));
  auto port = static_cast<uint16_t>(std::stoi(m[1].str()));

  auto form = quillon::testing::http_get(port, m[2].str());
  ASSERT_EQ(form.status, 200) << form.body;
  EXPECT_THAT(form.body, HasSubstr("Choose a new password"));
  auto mismatch = quillon::testing::http_request(port, "POST", "/auth/v1/reset",
                                                 "token=" + m[3].str() + "&password=new-password&confirm=other",
                                                 {{"Content-Type", "application/x-www-form-urlencoded"}});
  EXPECT_THAT(mismatch.body, HasSubstr("Passwords do not match"));
  auto done = quillon::testing::http_request(port, "POST", "/auth/v1/reset",
                                             "token=" + m[3].str() + "&password=new+password&confirm=new+password",
                                             {{"Content-Type", "application/x-www-form-urlencoded"}});
  ASSERT_EQ(done.status, 200);
  EXPECT_THAT(done.body, HasSubstr("Your password has been updated"));
  auto old_login = auth_login("frank@example.com", "old-password", std::nullopt);
  ASSERT_TRUE(old_login.ok());
  EXPECT_EQ((*old_login)["success"], false);
  auto new_login = auth_login("frank@example.com", "new password", std::nullopt);
  ASSERT_TRUE(new_login.ok());
  EXPECT_EQ((*new_login)["success"], true);
  // The link works once.
  EXPECT_EQ(quillon::testing::http_get(port, m[2].str()).status, 400);
}

TEST_F(PasswordResetTest, TheSixthRequestForOneAddressWaits) {
  // An unknown address is answered like a known one and gets no mail.
  ASSERT_TRUE(auth_request_password_reset("nobody@example.com").ok());
  EXPECT_TRUE(mails().empty());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(auth_request_password_reset("frank@example.com").ok()) << i;
  EXPECT_EQ(auth_request_password_reset("Frank@Example.com").error(),
            "Too many reset requests. Please wait a few minutes and try again.");
  EXPECT_EQ(mails().size(), 5u);
}

TEST_F(PasswordResetTest, AnAddressWithoutAnAtSignNeverLeavesTheMachine) {
  faults({{"auth/v1/recover", {{"*", {{"status", 500}, {"body", {{"msg", "reached the backend"}}}}}}}});
  EXPECT_EQ(auth_request_password_reset("frank.example.com").error(), "Please enter a valid email address");
  // "@" alone is sent: the backend decides.
  EXPECT_EQ(auth_request_password_reset("@").error(), "reached the backend (500 Internal Server Error)");
  faults(nlohmann::json::object());
  quillon::testing::DeadPort dead;
  point_at(dead.url());
  EXPECT_THAT(auth_request_password_reset("frank@example.com").error(), ::testing::StartsWith("Network error: "));
}

}  // namespace
}  // namespace quillon::auth::testing
