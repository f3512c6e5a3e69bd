// The second half of the account on the built program with the local
// backend: an OAuth sign-in through the "browser" (the opened address, the
// provider's page, the redirect), a password set on that account and then
// changed on one device, which ends the other device's session; and the USB
// sign-in key commands on a platform that lists no removable volume.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "local_backend/local_backend.h"
#include "net/http_types.h"
#include "support/http_client.h"
#include "support/http_json.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

using namespace quillon::testing;
using namespace std::chrono_literals;

namespace {

// A data root whose backend.json points at the backend.
void point_at(const TempDir& root, const std::string& url) {
  std::filesystem::create_directories(root.path() / "quillex");
  write_file(root.path() / "quillex" / "backend.json", nlohmann::json{{"url", url}, {"anonKey", "anon-e2e"}}.dump());
}

// The page events of the program with these names, in order.
std::vector<nlohmann::json> events_named(Program& p, const std::string& prefix) {
  std::vector<nlohmann::json> out;
  for (const auto& e : p.control_get("/events"))
    if (e["name"].get<std::string>().starts_with(prefix)) out.push_back(e);
  return out;
}

std::pair<uint16_t, std::string> port_and_target(const std::string& url) {
  std::smatch m;
  EXPECT_TRUE(std::regex_match(url, m, std::regex(R"(http://(?:127\.0\.0\.1|localhost):(\d+)(/.*))"))) << url;
  if (m.empty()) return {0, ""};
  return {static_cast<uint16_t>(std::stoi(m[1].str())), m[2].str()};
}

}  // namespace

TEST(AccountManagementEndToEnd, GoogleSignInThenPasswordsAcrossTwoDevices) {
  TempDir first_root, second_root, backend_dir;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok()) << backend.error();
  point_at(first_root, (*backend)->url());
  point_at(second_root, (*backend)->url());

  Program first(first_root.path());
  ASSERT_TRUE(first.wait_ready()) << first.stderr_text();
  Endpoint e1 = endpoint_of(first.main_window_url());
  EXPECT_EQ(call(e1, "auth_set_password", R"({"newPassword":"x"})").body, "\"Not authenticated\"");

  auto started = call(e1, "auth_oauth_start", R"({"provider":"google"})");
  ASSERT_EQ(started.status, 200) << started.body;
  EXPECT_EQ(started.body, "null");
  auto opened = first.state()["opened"];
  ASSERT_FALSE(opened.empty());
  std::string url = opened.back()["argv"][0];
  auto [bport, authorize] = port_and_target(url);
  ASSERT_EQ(bport, (*backend)->port());
  auto redirect = http_get(bport, authorize + "&email=" + quillon::net::percent_encode("oona@example.com"));
  ASSERT_EQ(redirect.status, 302) << redirect.body;
  auto [cport, callback] = port_and_target(redirect.headers["location"]);
  auto page = http_get(cport, callback);
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, ::testing::HasSubstr("Processing Login..."));

  std::vector<nlohmann::json> oauth;
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
    oauth = events_named(first, "oauth-");
    if (!oauth.empty() && oauth.back()["name"] == "oauth-complete") break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(oauth.size(), 2u);
  EXPECT_EQ(oauth[0]["name"], "oauth-authenticated");
  EXPECT_EQ(oauth[0]["payload"], (nlohmann::json{{"email", "oona@example.com"}}));
  EXPECT_EQ(oauth[1]["name"], "oauth-complete");
  EXPECT_EQ(oauth[1]["payload"],
            (nlohmann::json{{"success", true}, {"message", "Login successful"}, {"email", "oona@example.com"}}));
  EXPECT_EQ(json_of(call(e1, "auth_check"))["authenticated"], true);
  EXPECT_EQ(call(e1, "auth_get_account").body,
            R"({"email":"oona@example.com","hasPassword":false,"providers":[{"provider":"google"}]})");
  // The only sign-in method stays.
  EXPECT_EQ(call(e1, "auth_unlink_identity", R"({"provider":"google"})").body,
            "\"You can't remove your only sign-in method\"");

  EXPECT_EQ(call(e1, "auth_set_password", R"({"newPassword":"12345"})").body,
            "\"Password must be at least 6 characters\"");
  EXPECT_EQ(call(e1, "auth_set_password", R"({"newPassword":"first-pass"})").body, "null");
  EXPECT_EQ(json_of(call(e1, "auth_get_account"))["hasPassword"], true);

  // The second device signs in with the password.
  Program second(second_root.path());
  ASSERT_TRUE(second.wait_ready()) << second.stderr_text();
  Endpoint e2 = endpoint_of(second.main_window_url());
  auto login = call(e2, "auth_login", R"({"email":"oona@example.com","password":"first-pass"})");
  ASSERT_EQ(login.status, 200) << login.body;
  ASSERT_EQ(json_of(login)["success"], true) << login.body;
  EXPECT_EQ(call(e2, "auth_verify").body, "true");
  EXPECT_EQ(json_of(call(e1, "auth_list_sessions")).size(), 2u);

  // A change on the first ends the second's session.
  EXPECT_EQ(call(e1, "auth_change_password", R"({"currentPassword":"wrong","newPassword":"second-pass"})").body,
            "\"Current password is incorrect\"");
  EXPECT_EQ(call(e1, "auth_change_password", R"({"currentPassword":"first-pass","newPassword":"second-pass"})").body,
            "null");
  EXPECT_EQ(call(e2, "auth_verify").body, "false");
  EXPECT_EQ(json_of(call(e2, "auth_check"))["authenticated"], false);
  EXPECT_EQ(call(e1, "auth_verify").body, "true");
  // With a password, the identity may go.
  EXPECT_EQ(call(e1, "auth_unlink_identity", R"({"provider":"google"})").body, "null");
  EXPECT_EQ(call(e1, "auth_get_account").body, R"({"email":"oona@example.com","hasPassword":true,"providers":[]})");
  std::string log = first.session_log_text();
  EXPECT_THAT(log, ::testing::HasSubstr("[auth/account] password set for OAuth-only account"));
  EXPECT_EQ(log.find("first-pass"), std::string::npos);
  EXPECT_EQ(log.find("second-pass"), std::string::npos);
  EXPECT_EQ(first.stdout_text().find("first-pass"), std::string::npos);

  for (Program* p : {&first, &second}) {
    EXPECT_EQ(p->control_status("/exit", {{"code", 0}}), 200);
    EXPECT_EQ(p->wait_exit(), 0);
  }
}

TEST(AccountManagementEndToEnd, UsbSignInKeysOnAPlatformWithoutRemovableVolumes) {
  TempDir root, backend_dir;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok()) << backend.error();
  ASSERT_TRUE((*backend)->store().add_user("pat@example.com", "pw-pat").ok());
  point_at(root, (*backend)->url());
  Program p(root.path());
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  Endpoint e = endpoint_of(p.main_window_url());
  EXPECT_EQ(call(e, "usb_login_list_drives").body, "\"Not authenticated\"");
  EXPECT_EQ(call(e, "usb_login_confirm_switch").body, "\"No pending USB login\"");
  ASSERT_EQ(json_of(call(e, "auth_login", R"({"email":"pat@example.com","password":"pw-pat"})"))["success"], true);

  EXPECT_EQ(call(e, "usb_login_list_drives").body, "[]");
  // Enrolment ends before any request: the backend's faults would show otherwise.
  write_file(backend_dir.path() / "faults.json",
             R"({"auth-usb-manage":{"enroll":{"status":500,"body":{"success":false,"message":"reached"}}}})");
  EXPECT_EQ(call(e, "usb_login_enroll", R"({"driveLetter":"e","label":"My USB Key"})").body,
            "\"Drive not found \u2014 was the stick removed?\"");
  EXPECT_EQ(call(e, "usb_login_list_keys").body, "[]");
  EXPECT_EQ(call(e, "usb_login_revoke", R"({"keyId":"none"})").body, "\"Key not found\"");
  EXPECT_EQ(call(e, "usb_login_unenroll_local", R"({"driveLetter":""})").body, "\"Missing drive letter\"");
  EXPECT_EQ(call(e, "usb_login_unenroll_local", R"({"driveLetter":"f"})").body, "null");
  EXPECT_EQ(call(e, "usb_login_retry_switch").body, "\"No pending USB login\"");
  EXPECT_EQ(call(e, "usb_login_dismiss_switch").body, "null");
  EXPECT_EQ(call(e, "usb_login_cancel_swap").body, "null");
  std::string log = p.session_log_text();
  EXPECT_THAT(log, ::testing::HasSubstr("[auth/usb] Watcher started (WM_DEVICECHANGE + 10s fallback poll)"));
  EXPECT_THAT(log, ::testing::HasSubstr("[auth/usb] Removed credential file from F:\\"));
  EXPECT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
  EXPECT_EQ(p.wait_exit(), 0);
}
