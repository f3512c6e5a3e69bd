// OAuth sign-in in-process against the local backend, with a test standing
// in for the browser: it reads the address the flow opened, answers the
// provider's page and follows the redirect to the callback listener. These
// tests bind the fixed callback ports (8756-8760).
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "../app/env_guard.h"
#include "account_fixture.h"
#include "auth/finalize_login.h"
#include "auth/auth_threads.h"
#include "auth/oauth_flow.h"
#include "auth/oauth_pkce.h"
#include "net/http_types.h"
#include "platform/host/open_tool.h"
#include "shell/ipc_events.h"
#include "support/console_capture.h"
#include "support/http_client.h"
#include "support/raw_http.h"

namespace quillon::auth::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using quillon::testing::http_get;

// A port held by a plain listening socket.
class HeldPort {
 public:
  explicit HeldPort(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 4) == 0;
  }
  ~HeldPort() { ::close(fd_); }
  bool bound() const { return bound_; }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

struct Callback {
  uint16_t port = 0;
  std::string state;
};

class OAuthTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    platform::host::reset_open_tool();
    start_backend();
    seq_ = last_seq();
  }
  void TearDown() override {
    auth_oauth_cancel();
    wait_idle();
    platform::host::reset_open_tool();
    AccountTest::TearDown();
  }

  static uint64_t last_seq() {
    auto all = shell::event_log_after(0);
    return all.empty() ? 0 : all.back().seq;
  }
  // The events of one name since the test (or the last take) began.
  std::vector<nlohmann::json> events(const std::string& name) {
    std::vector<nlohmann::json> out;
    for (const auto& e : shell::event_log_after(seq_))
      if (e.name == name) out.push_back(e.payload);
    return out;
  }
  // Waits for the flow's one "oauth-complete" and answers its payload.
  nlohmann::json completion() {
    for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
      auto done = events("oauth-complete");
      if (!done.empty() && !oauth_flow_in_progress()) {
        EXPECT_EQ(done.size(), 1u);
        for (const auto& e : shell::event_log_after(seq_)) {
          if (e.name == "oauth-complete") {
            EXPECT_TRUE(e.payload_text.starts_with(R"({"success":)")) << "members in record order: " << e.payload_text;
          }
        }
        seq_ = last_seq();
        return done[0];
      }
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "no oauth-complete";
    return nullptr;
  }
  // The flow's threads (callback wait, code exchange) have ended.
  void wait_idle() {
    EXPECT_TRUE(auth_threads().wait_idle_for(10s));
    EXPECT_FALSE(oauth_flow_in_progress());
  }

  // The address the flow opened in the "browser".
  std::string opened_url() {
    auto opened = platform::host::opened_records();
    return opened.empty() || opened.back().argv.empty() ? "" : opened.back().argv[0];
  }
  static std::string param(const std::string& url, const std::string& name) {
    std::smatch m;
    if (!std::regex_search(url, m, std::regex("[?&]" + name + "=([^&]*)"))) return "";
    return net::percent_decode(m[1].str(), false);
  }
  Callback callback_of(const std::string& url) {
    std::string redirect = param(url, "redirect_to");
    std::smatch m;
    EXPECT_TRUE(std::regex_match(redirect, m, std::regex(R"(http://localhost:(\d+)/callback\?state=([0-9a-f]{32}))")))
        << redirect;
    if (m.empty()) return {};
    return {static_cast<uint16_t>(std::stoi(m[1].str())), m[2].str()};
  }
  // The provider's page answered with an e-mail: the redirect it gives.
  std::string sign_in_at_provider(const std::string& url, const std::string& email) {
    std::string target = url.substr(url.find("/auth/v1/authorize"));
    auto page = http_get(backend_->port(), target);
    EXPECT_EQ(page.status, 200);
    EXPECT_THAT(page.body, HasSubstr("account e-mail"));
    auto answer = http_get(backend_->port(), target + "&email=" + net::percent_encode(email));
    EXPECT_EQ(answer.status, 302) << answer.body;
    return answer.headers["location"];
  }
  quillon::testing::HttpResult follow(const std::string& location) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(location, m, std::regex(R"(http://localhost:(\d+)(/.*))"))) << location;
    return http_get(static_cast<uint16_t>(std::stoi(m[1].str())), m[2].str());
  }

  EnvGuard no_desktop_{"DISPLAY", std::nullopt};
  uint64_t seq_ = 0;
};

TEST(OAuthPkce, VerifierChallengeAndProviderNames) {
  // The worked example of RFC 7636.
  EXPECT_EQ(oauth_code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto p = oauth_pkce_make();
    ASSERT_TRUE(p.ok());
    EXPECT_TRUE(std::regex_match(p->verifier, std::regex("[0-9A-Za-z]{64}"))) << p->verifier;
    EXPECT_TRUE(std::regex_match(p->challenge, std::regex("[0-9A-Za-z_-]{43}"))) << p->challenge;
    EXPECT_EQ(p->challenge, oauth_code_challenge(p->verifier));
    seen.insert(p->verifier);
  }
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_EQ(oauth_wire_provider(ascii_lower("GooGLE")), "google");
  EXPECT_EQ(oauth_wire_provider(ascii_lower("MICROSOFT")), "azure");
  for (const char* refused : {"azure", "github", "", "google "})
    EXPECT_EQ(oauth_wire_provider(ascii_lower(refused)), std::nullopt) << refused;
}

TEST(OAuthCallbackQuery, ValuesArePercentDecodedWithoutPlusAsSpace) {
  struct Case {
    std::string query;
    std::map<std::string, std::string> want;
  };
  const Case cases[] = {
      {"code=a%20b+c&state=s", {{"code", "a b+c"}, {"state", "s"}}},
      {"code=1&code=2", {{"code", "2"}}},
      {"flag&code=%zz%4", {{"code", "%zz%4"}}},
      {"code=%ff&error=x", {{"error", "x"}}},
      {"c%6Fde=k", {{"c%6Fde", "k"}}},
      {"error=access_denied&error_description=", {{"error", "access_denied"}, {"error_description", ""}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(oauth_callback_query(c.query), c.want) << c.query;
}

TEST_F(OAuthTest, AGoogleSignInThroughTheBrowserMakesAnAccountAndSignsIn) {
  quillon::testing::ConsoleCapture console;
  ASSERT_TRUE(auth_oauth_start("Google").ok());
  std::string url = opened_url();
  EXPECT_THAT(url, ::testing::StartsWith(backend_->url() + "/auth/v1/authorize?provider=google&redirect_to=http%3A%2F%2Flocalhost%3A8756%2Fcallback%3Fstate%3D"));
  EXPECT_THAT(url, HasSubstr("&code_challenge_method=S256&flow_type=pkce&prompt=select_account"));
  EXPECT_TRUE(std::regex_match(param(url, "code_challenge"), std::regex("[0-9A-Za-z_-]{43}")));
  EXPECT_THAT(console.out(), HasSubstr("[OAuth] Starting OAuth flow for provider: google\n"
                                       "[OAuth] Redirect URI: http://localhost:8756/callback\n"
                                       "[OAuth] Opening browser...\n"));

  std::string location = sign_in_at_provider(url, "Gina@Example.com");
  std::string code = param(location, "code");
  ASSERT_FALSE(code.empty()) << location;
  auto page = follow(location);
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("Processing Login..."));
  EXPECT_EQ(page.headers["connection"], "close");

  auto done = completion();
  EXPECT_EQ(done, (nlohmann::json{{"success", true}, {"message", "Login successful"}, {"email", "gina@example.com"}}));
  EXPECT_TRUE(session_verified_recently());
  auto users = backend_->store().users();
  ASSERT_TRUE(users.ok());
  auto gina = std::find_if(users->begin(), users->end(), [](const auto& u) { return u.email == "gina@example.com"; });
  ASSERT_NE(gina, users->end());
  EXPECT_EQ(gina->password_hash, "");
  EXPECT_EQ(gina->providers, std::vector<std::string>{"google"});
  EXPECT_EQ(current_user_id(), gina->id);

  // Nothing secret reached the console.
  std::string printed = console.out() + console.err();
  EXPECT_THAT(printed, HasSubstr("[OAuth] Received callback: /callback\n"));
  EXPECT_THAT(printed, HasSubstr("[OAuth] Got tokens for user: gina@example.com\n"));
  EXPECT_EQ(printed.find(code), std::string::npos);
  EXPECT_EQ(printed.find(*session_token_current()), std::string::npos);
}

TEST_F(OAuthTest, TheAuthenticatedEventComesBeforeTheCompletion) {
  ASSERT_TRUE(auth_oauth_start("google").ok());
  follow(sign_in_at_provider(opened_url(), "hal@example.com"));
  (void)completion();
  std::vector<std::string> order;
  for (const auto& e : shell::event_log_after(0))
    if (e.name.starts_with("oauth-")) order.push_back(e.name + " " + e.payload.dump());
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[order.size() - 2], R"(oauth-authenticated {"email":"hal@example.com"})");
  EXPECT_THAT(order.back(), ::testing::StartsWith("oauth-complete"));
}

TEST_F(OAuthTest, RefusedStartsLeaveNothingRunning) {
  for (const char* p : {"azure", "GitHub", ""})
    EXPECT_EQ(auth_oauth_start(p).error(), "Unsupported OAuth provider: " + ascii_lower(p));
  EXPECT_FALSE(oauth_flow_in_progress());

  platform::host::set_open_tool_failure("No such file or directory");
  EXPECT_EQ(auth_oauth_start("google").error(), "Failed to open browser: No such file or directory");
  platform::host::set_open_tool_failure(std::nullopt);
  EXPECT_FALSE(oauth_flow_in_progress());

  // The listener of the refused start is gone: the next flow binds 8756.
  ASSERT_TRUE(auth_oauth_start("MICROSOFT").ok());
  EXPECT_EQ(param(opened_url(), "provider"), "azure");
  EXPECT_EQ(callback_of(opened_url()).port, kOAuthFirstPort);
  EXPECT_EQ(auth_oauth_start("google").error(), "OAuth flow already in progress");
  auth_oauth_cancel();
  EXPECT_EQ(completion(), (nlohmann::json{{"success", false}, {"message", "cancelled"}}));
  EXPECT_TRUE(auth_oauth_start("google").ok());
}

TEST_F(OAuthTest, NothingWithinTwoMinutesEndsTheFlow) {
  auto clock = std::make_shared<core::ManualClock>();
  core::set_clock(clock);
  quillon::testing::ConsoleCapture console;
  ASSERT_TRUE(auth_oauth_start("google").ok());
  ASSERT_TRUE(clock->await_waiters(1));
  clock->advance(kOAuthWaitLimit - 1s);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(oauth_flow_in_progress());
  clock->advance(1s);
  EXPECT_EQ(completion(), (nlohmann::json{{"success", false}, {"message", "OAuth timeout - please try again"}}));
  EXPECT_THAT(console.out(), HasSubstr("[OAuth] OAuth timeout\n"));
}

TEST_F(OAuthTest, TheFirstFreePortIsTakenAndNoneFreeFailsTheStart) {
  std::vector<std::unique_ptr<HeldPort>> held;
  for (uint16_t p = kOAuthFirstPort; p < kOAuthLastPort; ++p) {
    held.push_back(std::make_unique<HeldPort>(p));
    ASSERT_TRUE(held.back()->bound()) << p;
  }
  ASSERT_TRUE(auth_oauth_start("google").ok());
  EXPECT_EQ(callback_of(opened_url()).port, kOAuthLastPort);
  auth_oauth_cancel();
  (void)completion();

  held.push_back(std::make_unique<HeldPort>(kOAuthLastPort));
  ASSERT_TRUE(held.back()->bound());
  EXPECT_EQ(auth_oauth_start("google").error(),
            "Failed to bind to any OAuth callback port (8756-8760). The ports may be in use.");
  EXPECT_FALSE(oauth_flow_in_progress());
  held.erase(held.begin() + 2);  // 8758 comes free
  ASSERT_TRUE(auth_oauth_start("google").ok());
  EXPECT_EQ(callback_of(opened_url()).port, 8758);
}

TEST_F(OAuthTest, RequestsThatAreNotTheFlowsCallbackGetNoAnswer) {
  quillon::testing::ConsoleCapture console;
  ASSERT_TRUE(auth_oauth_start("google").ok());
  Callback cb = callback_of(opened_url());
  for (std::string head : {
           quillon::testing::request_head("GET", "/callback?code=stolen", cb.port, {}),
           quillon::testing::request_head("GET", "/callback?code=stolen&state=0123", cb.port, {}),
           quillon::testing::request_head("POST", "/callback?code=c&state=" + cb.state, cb.port, {"Content-Length: 0"}),
           quillon::testing::request_head("GET", "/other?code=c&state=" + cb.state, cb.port, {}),
       }) {
    quillon::testing::RawConnection c(cb.port);
    ASSERT_TRUE(c.connected());
    c.send(head);
    // Closed without a byte of answer.
    EXPECT_EQ(c.read_status(5s), 0) << head;
    EXPECT_TRUE(c.closed_by_peer(100ms)) << head;
  }
  EXPECT_TRUE(oauth_flow_in_progress());
  EXPECT_TRUE(events("oauth-complete").empty());
  EXPECT_EQ(console.out().find("stolen"), std::string::npos);

  // The provider's error alone.
  auto failed = http_get(cb.port, "/callback?state=" + cb.state + "&error=access_denied");
  EXPECT_EQ(failed.status, 200);
  EXPECT_THAT(failed.body, HasSubstr("Login Failed"));
  EXPECT_EQ(completion(), (nlohmann::json{{"success", false}, {"message", "access_denied: Unknown error"}}));
}

TEST_F(OAuthTest, EveryWayAFlowEndsReleasesItForTheNext) {
  struct Case {
    std::string callback_query;  // after the state
    std::string want;
  };
  const Case cases[] = {
      {"&error=server_error&error_description=Provider%20down", "server_error: Provider down"},
      {"", "No authorization code received"},
      // A code the backend does not know: the exchange's refusal, body and all.
      {"&code=unknown%20code+x",
       R"(Token exchange failed (400 Bad Request): {"error":"invalid_grant","error_description":"invalid flow state, no valid flow state found"})"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(auth_oauth_start("google").ok()) << c.callback_query;
    Callback cb = callback_of(opened_url());
    EXPECT_EQ(http_get(cb.port, "/callback?state=" + cb.state + c.callback_query).status, 200);
    EXPECT_EQ(completion(), (nlohmann::json{{"success", false}, {"message", c.want}})) << c.callback_query;
  }

  // The exchange's transport failing ends the flow once, too.
  faults({{"auth/v1/token", {{"*", {{"drop", true}}}}}});
  ASSERT_TRUE(auth_oauth_start("google").ok());
  follow(sign_in_at_provider(opened_url(), "ida@example.com"));
  auto dropped = completion();
  EXPECT_EQ(dropped["success"], false);
  EXPECT_THAT(dropped["message"].get<std::string>(), ::testing::StartsWith("Failed to exchange code: "));
  EXPECT_FALSE(session_verified_recently());

  // The registration's refusal (its message) ends it as well.
  faults({{"auth-oauth", {{"*", {{"status", 200}, {"body", {{"success", false}, {"message", "Account disabled"}}}}}}}});
  ASSERT_TRUE(auth_oauth_start("google").ok());
  follow(sign_in_at_provider(opened_url(), "ida@example.com"));
  EXPECT_EQ(completion(), (nlohmann::json{{"success", false}, {"message", "Account disabled"}}));
  // A registration without a session token is refused by the sign-in.
  faults({{"auth-oauth", {{"*", {{"status", 200}, {"body", {{"success", true}, {"message", "ok"}}}}}}}});
  ASSERT_TRUE(auth_oauth_start("google").ok());
  follow(sign_in_at_provider(opened_url(), "ida@example.com"));
  EXPECT_EQ(completion(), (nlohmann::json{{"success", false}, {"message", kIncompleteSignIn}}));
  EXPECT_FALSE(session_verified_recently());
  EXPECT_TRUE(auth_oauth_start("google").ok());
}

}  // namespace
}  // namespace quillon::auth::testing
