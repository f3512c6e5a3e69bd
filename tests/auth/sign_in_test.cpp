// Password sign-in, verification and sign-out against the local backend.
#include <gmock/gmock.h>

#include "account_fixture.h"
#include "auth/account_reactions.h"
#include "auth/auth_file.h"
#include "auth/auth_status.h"
#include "auth/auth_threads.h"
#include "core/rfc3339.h"
#include "auth/sign_in.h"
#include "account/account_context.h"
#include "support/http_client.h"
#include "sync/account_service.h"

namespace quillon::auth::testing {
namespace {

using namespace std::chrono;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class SignInTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    start_backend();
    alice_ = add_user("alice@example.com", "correct horse");
    // The synced files are the account's: a switch would move them.
    account::services_clear();
    sync::sync_account_wire();
  }
  void TearDown() override {
    account::services_clear();
    AccountTest::TearDown();
  }
  std::string alice_;
};

TEST_F(SignInTest, ASignedInSessionSurvivesARestart) {
  // The account's tasks start with every sign-in, also one that completes
  // before the application handle exists (none here).
  std::vector<std::string> started;
  AccountReactions reactions;
  for (const char* name : {"zcrypt_key_tasks", "tether_reconcile"})
    reactions.signed_in.emplace_back(name, [&started, name] { started.push_back(name); });
  account_reactions_set(reactions);
  auto r = auth_login("alice@example.com", "correct horse", std::nullopt);
  account_reactions_set({});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(started, (std::vector<std::string>{"zcrypt_key_tasks", "tether_reconcile"}));
  EXPECT_EQ(r->dump(), R"({"success":true,"message":"Login successful","userEmail":"alice@example.com"})");
  EXPECT_EQ(current_user_id(), alice_);
  EXPECT_TRUE(session_verified_recently());
  EXPECT_EQ(read_file(data() / "last_user_id.txt"), alice_);
  EXPECT_TRUE(std::filesystem::is_directory(data() / "userfiles" / alice_));

  // A restart: the slot is empty until auth.dat is read again.
  auth_session_clear();
  ASSERT_TRUE(auth_init().ok());
  EXPECT_EQ(current_user_id(), alice_);
  auto status = auth_check();
  EXPECT_EQ(status["authenticated"], true);
  EXPECT_EQ(status["email"], "alice@example.com");
  EXPECT_EQ(status["offlineMode"], false);
  auto verified = auth_verify();
  ASSERT_TRUE(verified.ok()) << verified.error();
  EXPECT_TRUE(*verified);
}

TEST_F(SignInTest, RefusalsAndTransportFailuresChangeNothingLocally) {
  auto wrong = auth_login("alice@example.com", "wrong", std::nullopt);
  ASSERT_TRUE(wrong.ok()) << wrong.error();
  EXPECT_EQ(wrong->dump(),
            R"({"success":false,"message":"Invalid email or password","errorCode":"INVALID_CREDENTIALS","userEmail":null})");

  faults({{"auth-login", {{"*", {{"status", 502}, {"body", "<html>bad gateway</html>"}}}}}});
  auto gateway = auth_login("alice@example.com", "correct horse", std::nullopt);
  ASSERT_FALSE(gateway.ok());
  EXPECT_EQ(gateway.error(), "Server error (502 Bad Gateway)");

  faults({{"auth-login", {{"*", {{"status", 200}, {"body", {{"success", true}}}}}}}});
  auto no_message = auth_login("alice@example.com", "correct horse", std::nullopt);
  ASSERT_FALSE(no_message.ok());
  EXPECT_EQ(no_message.error(), "Failed to parse response: error decoding response body");
  faults(nlohmann::json::object());

  quillon::testing::DeadPort dead;
  point_at(dead.url());
  auto down = auth_login("alice@example.com", "correct horse", std::nullopt);
  ASSERT_FALSE(down.ok());
  EXPECT_THAT(down.error(), StartsWith("Network error: "));

  EXPECT_FALSE(auth_session_get().has_value());
  EXPECT_FALSE(std::filesystem::exists(auth_file_path()));
  EXPECT_FALSE(std::filesystem::exists(data() / "last_user_id.txt"));
}

TEST_F(SignInTest, AnAcceptedReplyWithoutUserIdOrTokenStoresNothingAndWipesNothing) {
  write_file(data() / "last_user_id.txt", "previous-user");
  write_file(data() / "snippets.json", R"({"ownerId":"previous-user","snippets":[]})");
  for (nlohmann::json reply : {nlohmann::json{{"success", true}, {"message", "ok"}, {"user_id", "u-2"}},
                               nlohmann::json{{"success", true}, {"message", "ok"}, {"user_id", "u-2"}, {"session_token", ""}},
                               nlohmann::json{{"success", true}, {"message", "ok"}, {"user_id", ""}, {"session_token", "tok"}}}) {
    faults({{"auth-login", {{"*", {{"status", 200}, {"body", reply}}}}}});
    auto r = auth_login("alice@example.com", "correct horse", std::nullopt);
    ASSERT_FALSE(r.ok()) << reply.dump();
    EXPECT_EQ(r.error(), "Sign-in failed: the server's reply carries no user id or session token");
  }
  EXPECT_FALSE(auth_session_get().has_value());
  EXPECT_FALSE(std::filesystem::exists(auth_file_path()));
  EXPECT_EQ(read_file(data() / "last_user_id.txt"), "previous-user");
  EXPECT_TRUE(std::filesystem::exists(data() / "snippets.json"));
}

TEST_F(SignInTest, VerificationRenewsAStaleSessionAndARejectionSignsOut) {
  auto clock = std::make_shared<core::ManualClock>(system_clock::now());
  core::set_clock(clock);
  ASSERT_TRUE(auth_login("alice@example.com", "correct horse", std::nullopt).ok());
  clock->advance(hours(24 * 8));
  EXPECT_FALSE(session_verified_recently());
  auto renewed = auth_verify();
  ASSERT_TRUE(renewed.ok()) << renewed.error();
  EXPECT_TRUE(*renewed);
  EXPECT_TRUE(session_verified_recently());
  EXPECT_EQ(auth_session_get()->lastVerified, core::format_rfc3339(clock->utc_now()));
  // The renewed time is on disk as well.
  auth_session_clear();
  ASSERT_TRUE(auth_state_load().ok());
  EXPECT_TRUE(session_verified_recently());

  // Unreachable or failing backend: the session stays.
  faults({{"auth-verify", {{"*", {{"drop", true}}}}}});
  auto down = auth_verify();
  ASSERT_FALSE(down.ok());
  EXPECT_EQ(down.error(), "Network unavailable");
  faults({{"auth-verify", {{"*", {{"status", 500}, {"body", "<html>oops</html>"}}}}}});
  auto broken = auth_verify();
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), "Server error: 500 Internal Server Error");
  EXPECT_TRUE(auth_session_get().has_value());
  EXPECT_TRUE(std::filesystem::exists(auth_file_path()));

  // An HTML 403 signs out locally.
  faults({{"auth-verify", {{"*", {{"status", 403}, {"body", "<html>forbidden</html>"}}}}}});
  auto refused = auth_verify();
  ASSERT_TRUE(refused.ok()) << refused.error();
  EXPECT_FALSE(*refused);
  EXPECT_FALSE(auth_session_get().has_value());
  EXPECT_FALSE(std::filesystem::exists(auth_file_path()));
  // Signed out: false without a request.
  EXPECT_FALSE(*auth_verify());
}

TEST_F(SignInTest, ASessionTheBackendNoLongerKnowsIsSignedOut) {
  ASSERT_TRUE(auth_login("alice@example.com", "correct horse", std::nullopt).ok());
  ASSERT_TRUE(backend_->store().put_sessions({}).ok());
  // A forced sign-out drops what a sign-out drops (the vault locks, the key
  // buffer empties) while the session is still known, then the account's
  // keys and device links go once the session slot is empty.
  std::vector<std::string> cleaned;
  AccountReactions reactions;
  auto record = [&cleaned](const char* name) {
    return [&cleaned, name] { cleaned.push_back(std::string(name) + (auth_session_get() ? " signed in" : "")); };
  };
  for (const char* name : {"key_buffer", "vault"}) reactions.sign_out.emplace_back(name, record(name));
  for (const char* name : {"zcrypt", "tether"}) reactions.local_cleanup.emplace_back(name, record(name));
  account_reactions_set(reactions);
  auto r = auth_verify();
  account_reactions_set({});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(*r);
  EXPECT_EQ(cleaned, (std::vector<std::string>{"key_buffer signed in", "vault signed in", "zcrypt", "tether"}));
  EXPECT_FALSE(auth_session_get().has_value());
  EXPECT_FALSE(std::filesystem::exists(auth_file_path()));
  // The marker stays: the same account signing in again is no switch.
  EXPECT_EQ(read_file(data() / "last_user_id.txt"), alice_);
}

TEST_F(SignInTest, SignOutEndsTheSessionHereAndOnTheBackend) {
  ASSERT_TRUE(auth_login("alice@example.com", "correct horse", std::nullopt).ok());
  write_file(data() / "notes.json", "{}");
  auto current = session_token_current();
  ASSERT_TRUE(current.has_value());
  std::string token = *current;
  ASSERT_TRUE(backend_->store().live_session(token).has_value());
  // The sign-out reactions run once, before the session goes.
  std::vector<std::string> dropped;
  AccountReactions reactions;
  reactions.sign_out.emplace_back("vault", [&dropped] { dropped.push_back(auth_session_get() ? "vault signed in" : "vault"); });
  account_reactions_set(reactions);
  const bool out = auth_logout().ok();
  account_reactions_set({});
  ASSERT_TRUE(out);
  EXPECT_EQ(dropped, (std::vector<std::string>{"vault signed in"}));
  EXPECT_FALSE(auth_session_get().has_value());
  EXPECT_FALSE(std::filesystem::exists(auth_file_path()));
  // The account's notes stay on this device; they are nobody else's to see.
  EXPECT_TRUE(std::filesystem::exists(data() / "notes.json"));
  // The logout request runs on a thread of the account module's group.
  ASSERT_TRUE(auth_threads().wait_idle_for(std::chrono::seconds(10)));
  EXPECT_FALSE(backend_->store().live_session(token).has_value());
  // Signed out: nothing to do, and an auth.dat put back stays.
  write_file(auth_file_path(), "x");
  EXPECT_TRUE(auth_logout().ok());
  EXPECT_TRUE(std::filesystem::exists(auth_file_path()));
}

TEST_F(SignInTest, TheTokenNeverReachesTheSessionLog) {
  app::session_log_init();
  auto login = auth_login("alice@example.com", "correct horse", std::nullopt);
  ASSERT_TRUE(login.ok()) << login.error();
  ASSERT_EQ((*login)["success"], true) << login->dump();
  auto current = session_token_current();
  ASSERT_TRUE(current.has_value());
  std::string token = *current;
  ASSERT_TRUE(auth_verify().ok());
  ASSERT_TRUE(auth_logout().ok());
  auto log = app::session_log_path();
  ASSERT_TRUE(log.has_value());
  std::string text = read_file(*log);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find(token), std::string::npos);
  EXPECT_EQ(text.find("correct horse"), std::string::npos);
}

TEST_F(SignInTest, TheFifthDeviceNeedsForceWhichEndsTheOthers) {
  for (int i = 1; i <= 4; ++i) {
    set_machine_id("machine-" + std::to_string(i));
    auto r = auth_login("alice@example.com", "correct horse", std::nullopt);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ((*r)["success"], true);
  }
  set_machine_id("machine-5");
  auto limited = auth_login("alice@example.com", "correct horse", false);
  ASSERT_TRUE(limited.ok());
  EXPECT_EQ((*limited)["success"], false);
  EXPECT_EQ((*limited)["errorCode"], "DEVICE_LIMIT");
  auto forced = auth_login("alice@example.com", "correct horse", true);
  ASSERT_TRUE(forced.ok());
  EXPECT_EQ((*forced)["success"], true);
  EXPECT_EQ(backend_->store().sessions()->size(), 1u);
}

}  // namespace
}  // namespace quillon::auth::testing
