// The phone book: the request body, how answers are classified and read,
// and the local backend's tether function that stands for it.
#include <gtest/gtest.h>

#include "auth/auth_session.h"
#include "backend.h"
#include "fixture.h"
#include "support/http_client.h"
#include "tether/api/phone_book.h"

namespace quillon::tether {
namespace {

TEST(PhoneBookRequest, KeysInOrderAndOptionalOnesLeftOut) {
  AnnounceFields f{"PUB", "Mac", std::nullopt};
  EXPECT_EQ(tether_api_request_body("tok", "fp", "announce", f),
            R"({"session_token":"tok","device_fingerprint":"fp","action":"announce","lan_pubkey":"PUB","lan_label":"Mac","os":"macos"})");
  f.cert = TetherKeyCert{"DK", "SIG", 1700000000123};
  EXPECT_EQ(tether_api_request_body("tok", "fp", "announce", f),
            R"({"session_token":"tok","device_fingerprint":"fp","action":"announce","lan_pubkey":"PUB","lan_label":"Mac","os":"macos",)"
            R"("device_key":"DK","key_cert":"SIG","cert_at":1700000000123})");
  EXPECT_EQ(tether_api_request_body("tok", "fp", "withdraw", std::nullopt),
            R"({"session_token":"tok","device_fingerprint":"fp","action":"withdraw","os":"macos"})");
}

TEST(PhoneBookAnswer, ErrorsAndTheirTexts) {
  struct Case {
    int status;
    std::string body;
    std::string error;  // empty: success
  };
  const Case cases[] = {
      {200, R"({"success":true,"peers":[]})", ""},
      {401, R"({"success":false,"error_code":"INVALID_SESSION"})", "invalid session"},
      {200, R"({"error_code":"INVALID_SESSION"})", "invalid session"},
      {500, R"({"success":false,"error_code":"BOOM","message":"went wrong"})", "server 500 BOOM: went wrong"},
      {503, R"({"success":false})", "server 503 -: "},
      {200, R"({"peers":[]})", "server 200 -: "},
      {302, R"({"success":true})", "server 302 -: "},
      {502, "<html>Bad gateway</html>", "malformed response: (502) "},
      {200, R"({"success":"yes"})", "malformed response: (200) invalid type"},
      {200, R"([true])", "malformed response: (200) "},
  };
  for (const auto& c : cases) {
    auto st = tether_api_error(c.status, c.body);
    if (c.error.empty()) {
      EXPECT_TRUE(st.ok()) << c.body << ": " << st.error();
    } else {
      ASSERT_FALSE(st.ok()) << c.body;
      EXPECT_TRUE(st.error().starts_with(c.error)) << c.body << ": " << st.error();
    }
  }
}

TEST(PhoneBookAnswer, PeersAreReadStrictly) {
  auto empty = tether_api_parse_peers(200, R"({"success":true,"peers":[]})");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->peers.empty());
  EXPECT_FALSE(empty->heartbeat_secs.has_value());

  auto one = tether_api_parse_peers(
      200, R"({"success":true,"peers":[{"device_fingerprint":"f","label":"L","pubkey":"K","extra":1}],"heartbeat_secs":null})");
  ASSERT_TRUE(one.ok()) << one.error();
  ASSERT_EQ(one->peers.size(), 1u);
  EXPECT_EQ(one->peers[0], (Peer{"f", "L", "K", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));

  // A label reaches the prompt and the feedback: its bidirectional controls
  // are gone, the rest (right-to-left letters included) stays.
  auto bidi = tether_api_parse_peers(
      200, "{\"success\":true,\"peers\":[{\"device_fingerprint\":\"f\",\"label\":\"\u202Ecam\u2066 "
           "\u05e9\u05dc\u05d5\u05dd\",\"pubkey\":\"K\"}]}");
  ASSERT_TRUE(bidi.ok()) << bidi.error();
  EXPECT_EQ(bidi->peers[0].label, "cam \u05e9\u05dc\u05d5\u05dd");

  auto array_form = tether_api_parse_peers(200, R"({"success":true,"peers":[["f","L","K","macos",null,"D","C",5]]})");
  ASSERT_TRUE(array_form.ok()) << array_form.error();
  EXPECT_EQ(array_form->peers[0].cert_at, std::optional<uint64_t>(5));

  for (const char* bad : {R"({"success":true})",
                          R"({"success":true,"peers":[{"device_fingerprint":"f","label":"L","label":"M","pubkey":"K"}]})",
                          R"({"success":true,"peers":[{"device_fingerprint":"f","label":"L"}]})",
                          R"({"success":true,"peers":[{"device_fingerprint":"f","label":"L","pubkey":"K","cert_at":-1}]})"}) {
    auto r = tether_api_parse_peers(200, bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_TRUE(r.error().starts_with("malformed response: ")) << r.error();
  }
}

class PhoneBook : public test::TetherFiles {
 protected:
  void SetUp() override {
    TetherFiles::SetUp();
    backend_.start(data());
  }
  // One request as another device of the account would send it.
  nlohmann::json call(const std::string& token, const std::string& fp, const std::string& action, int* status = nullptr) {
    AnnounceFields f{"PUB-" + fp, "Mac " + fp, std::nullopt};
    auth::auth_session_set({"u", "e", token, fp, "2999-01-01T00:00:00+00:00"});
    auto reply = tether_api_post(action, action == "announce" ? std::optional(f) : std::nullopt);
    EXPECT_TRUE(reply.ok()) << reply.error();
    if (!reply.ok()) return nullptr;
    if (status) *status = reply->status;
    return nlohmann::json::parse(reply->body);
  }
  test::Backend backend_;
};

TEST_F(PhoneBook, NoSessionTokenSendsNothing) {
  auth::auth_session_clear();
  // backend.json points nowhere: a request would fail with "network: ...".
  quillon::testing::write_file(data() / "backend.json", R"({"url":"http://127.0.0.1:9","anonKey":"k"})");
  net::backend_config_reset_for_testing();
  auto r = tether_api_post("peers");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "invalid session");
  auth::auth_session_set({"u", "e", "tok", "fp", "2999-01-01T00:00:00+00:00"});
  r = tether_api_post("peers");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("network: ")) << r.error();
}

TEST_F(PhoneBook, AnnounceListsTheAccountsOtherDevicesInAnnounceOrder) {
  backend_.account("a@example.com", "tok-1", "dev-1");
  backend_.account("a@example.com", "tok-2", "dev-2");
  backend_.account("a@example.com", "tok-3", "dev-3");
  backend_.account("b@example.com", "tok-b", "dev-b");
  EXPECT_EQ(call("tok-1", "dev-1", "announce")["peers"], nlohmann::json::array());
  call("tok-2", "dev-2", "announce");
  call("tok-b", "dev-b", "announce");
  auto third = call("tok-3", "dev-3", "announce");
  ASSERT_EQ(third["peers"].size(), 2u) << third.dump();
  EXPECT_EQ(third["peers"][0]["device_fingerprint"], "dev-1");
  EXPECT_EQ(third["peers"][1]["device_fingerprint"], "dev-2");
  EXPECT_EQ(third["peers"][0]["label"], "Mac dev-1");
  EXPECT_EQ(third["peers"][0]["pubkey"], "PUB-dev-1");
  EXPECT_TRUE(third["peers"][0]["device_key"].is_null());
  EXPECT_EQ(third["heartbeat_secs"], 300);
  // Re-announcing keeps the place; withdrawing leaves the list.
  call("tok-1", "dev-1", "announce");
  EXPECT_EQ(call("tok-3", "dev-3", "peers")["peers"][0]["device_fingerprint"], "dev-1");
  call("tok-1", "dev-1", "withdraw");
  auto peers = call("tok-3", "dev-3", "peers")["peers"];
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_EQ(peers[0]["device_fingerprint"], "dev-2");
  // The client reads the answer as it comes.
  auth::auth_session_set({"u", "e", "tok-3", "dev-3", "2999-01-01T00:00:00+00:00"});
  auto fetched = tether_fetch_peers();
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(fetched->peers.size(), 1u);
}

TEST_F(PhoneBook, StaleEntriesDropOutAndBadRequestsAreRefused) {
  const std::string user = backend_.account("a@example.com", "tok-1", "dev-1");
  backend_.account("a@example.com", "tok-2", "dev-2");
  call("tok-1", "dev-1", "announce");
  auto book = backend_.phone_book();
  book["accounts"][user][0]["announcedUnix"] = book["accounts"][user][0]["announcedUnix"].get<int64_t>() - 600;
  backend_.put_phone_book(book);
  EXPECT_EQ(call("tok-2", "dev-2", "peers")["peers"].size(), 0u) << "not announced again for 600 s";

  int status = 0;
  auto unknown = call("tok-1", "dev-1", "shout", &status);
  EXPECT_EQ(status, 400);
  EXPECT_EQ(unknown["success"], false);
  auto invalid = call("tok-zz", "dev-1", "peers", &status);
  EXPECT_EQ(status, 401);
  EXPECT_EQ(tether_api_error(status, invalid.dump()).error(), "invalid session");
  call("tok-1", "dev-9", "announce", &status);
  EXPECT_EQ(status, 403) << "a session speaks only for its own device";
  // faults.json applies by action.
  backend_.faults({{"tether", {{"peers", {{"status", 503}, {"body", {{"success", false}, {"message", "down"}}}}}}}});
  auto down = call("tok-1", "dev-1", "peers", &status);
  EXPECT_EQ(tether_api_error(status, down.dump()).error(), "server 503 -: down");
  EXPECT_EQ(call("tok-1", "dev-1", "announce", &status)["success"], true);
}

}  // namespace
}  // namespace quillon::tether
