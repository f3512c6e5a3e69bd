// The account in the running program: a page signs in with e-mail and
// password against the local backend, the session survives a restart, the
// device sessions are listed, and sign-out ends it. A damaged auth.dat is
// reported at start and set aside, never lost.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "local_backend/local_backend.h"
#include "support/http_client.h"
#include "support/http_json.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "signed_in.h"

using namespace quillon::testing;
using ::testing::HasSubstr;

namespace {

}  // namespace

TEST(AccountEndToEnd, SignInSurvivesARestartAndSignOutEndsIt) {
  TempDir root, backend_dir;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok()) << backend.error();
  ASSERT_TRUE((*backend)->store().add_user("dana@example.com", "pw-dana").ok());
  std::filesystem::create_directories(root.path() / "quillex");
  write_file(root.path() / "quillex" / "backend.json",
             nlohmann::json{{"url", (*backend)->url()}, {"anonKey", "anon-e2e"}}.dump());

  {
    Program p(root.path());
    ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
    Endpoint e = endpoint_of(p.main_window_url());
    EXPECT_EQ(json_of(call(e, "auth_check"))["authenticated"], false);
    EXPECT_EQ(call(e, "userfiles_ensure_dir").body, "\"Not authenticated\"");
    auto wrong = call(e, "auth_login", R"({"email":"dana@example.com","password":"nope"})");
    ASSERT_EQ(wrong.status, 200) << wrong.body;
    EXPECT_EQ(json_of(wrong)["success"], false);
    auto ok = call(e, "auth_login", R"({"email":"dana@example.com","password":"pw-dana"})");
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(json_of(ok)["userEmail"], "dana@example.com");
    EXPECT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
    EXPECT_EQ(p.wait_exit(), 0);
  }
  {
    Program p(root.path());
    ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
    Endpoint e = endpoint_of(p.main_window_url());
    EXPECT_EQ(p.stderr_text().find("[Startup] Failed to initialize auth session"), std::string::npos);
    auto status = json_of(call(e, "auth_check"));
    EXPECT_EQ(status["authenticated"], true);
    EXPECT_EQ(status["email"], "dana@example.com");
    EXPECT_EQ(call(e, "auth_verify").body, "true");
    auto sessions = json_of(call(e, "auth_list_sessions"));
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0]["is_current"], true);
    EXPECT_EQ(call(e, "auth_logout").body, "null");
    EXPECT_EQ(json_of(call(e, "auth_check"))["authenticated"], false);
    EXPECT_FALSE(std::filesystem::exists(root.path() / "quillex" / "auth.dat"));
    EXPECT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
    EXPECT_EQ(p.wait_exit(), 0);
  }
}

TEST(AccountEndToEnd, ADamagedAuthFileIsReportedAndSetAside) {
  TempDir root;
  std::filesystem::create_directories(root.path() / "quillex");
  write_file(root.path() / "quillex" / "auth.dat", "not base64!");
  Program p(root.path());
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  // auth.dat is read beside start-up, so its outcome may follow `ready`.
  const std::string failed = "[Startup] Failed to initialize auth session: Base64 decode error: ";
  EXPECT_TRUE(eventually([&] { return p.stderr_text().find(failed) != std::string::npos; }, std::chrono::seconds(20)))
      << p.stderr_text();
  EXPECT_FALSE(std::filesystem::exists(root.path() / "quillex" / "auth.dat"));
  bool kept = false;
  for (const auto& e : std::filesystem::directory_iterator(root.path() / "quillex"))
    if (e.path().filename().string().starts_with("auth.dat.invalid-")) kept = read_file(e.path()) == "not base64!";
  EXPECT_TRUE(kept);
  EXPECT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
  EXPECT_EQ(p.wait_exit(), 0);
}

TEST(AccountEndToEnd, TheNextAccountOnThisDataFolderSeesNothingOfThePreviousOne) {
  TempDir root, backend_dir;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok()) << backend.error();
  ASSERT_TRUE((*backend)->store().add_user("ann@example.com", "pw-ann").ok());
  ASSERT_TRUE((*backend)->store().add_user("ben@example.com", "pw-ben").ok());
  std::filesystem::create_directories(root.path() / "quillex");
  write_file(root.path() / "quillex" / "backend.json",
             nlohmann::json{{"url", (*backend)->url()}, {"anonKey", "anon-e2e"}}.dump());

  Program p(root.path());
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  Endpoint e = endpoint_of(p.main_window_url());
  auto sign_in = [&](const char* email, const char* pw) {
    auto r = call(e, "auth_login", nlohmann::json{{"email", email}, {"password", pw}}.dump());
    ASSERT_EQ(r.status, 200) << r.body;
    ASSERT_EQ(json_of(r)["success"], true) << r.body;
  };
  sign_in("ann@example.com", "pw-ann");
  auto s = call(e, "create_snippet",
                nlohmann::json{{"snippet", {{"name", "Ann's address"}, {"abbreviation", "annaddr"},
                                            {"content", "Ann's street"}, {"tags", nlohmann::json::array()}}}}
                    .dump());
  ASSERT_EQ(s.status, 200) << s.body;
  auto t = call(e, "create_template",
                nlohmann::json{{"template", {{"name", "Ann's template"}, {"abbreviation", "anntpl"},
                                             {"tags", nlohmann::json::array()},
                                             {"clipboardData", {{"plainText", "Ann's text"}}}}}}
                    .dump());
  ASSERT_EQ(t.status, 200) << t.body;
  EXPECT_EQ(json_of(call(e, "get_all_snippets")).size(), 1u);
  EXPECT_EQ(call(e, "auth_logout").body, "null");

  sign_in("ben@example.com", "pw-ben");
  EXPECT_EQ(json_of(call(e, "get_all_snippets")), nlohmann::json::array());
  EXPECT_EQ(json_of(call(e, "get_all_templates")), nlohmann::json::array());
  auto b = call(e, "create_template",
                nlohmann::json{{"template", {{"name", "Ben's template"}, {"abbreviation", "bentpl"},
                                             {"tags", nlohmann::json::array()},
                                             {"clipboardData", {{"plainText", "Ben's text"}}}}}}
                    .dump());
  ASSERT_EQ(b.status, 200) << b.body;
  for (const auto& entry : std::filesystem::directory_iterator(root.path() / "quillex")) {
    if (!entry.is_regular_file()) continue;
    std::string text = read_file(entry.path());
    EXPECT_EQ(text.find("Ann's"), std::string::npos) << entry.path();
  }
  EXPECT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
  EXPECT_EQ(p.wait_exit(), 0);
}
