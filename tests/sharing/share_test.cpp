// The share commands against a recording server: the bodies and headers
// they send, the texts of failed answers, the reading of answers, and what
// an accepted share adds to the three local stores.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/current_user.h"
#include "auth/auth_session.h"
#include "genius/genius_store.h"
#include "net/backend_config.h"
#include "net/loopback_server.h"
#include "net/proxy_config.h"
#include "sharing/share_commands.h"
#include "snippets/snippet_store.h"
#include "support/temp_dir.h"
#include "templates/template_store.h"
#include "support/data_root.h"

namespace quillon::sharing {
namespace {

using nlohmann::json;
using quillon::testing::read_file;
using quillon::testing::write_file;

json snippet(const std::string& id, const std::string& updated = "2024-01-01T00:00:00+00:00") {
  return {{"id", id}, {"name", "n-" + id}, {"abbreviation", "a" + id}, {"content", "c-" + id},
          {"tags", json::array()}, {"createdAt", "2024-01-01T00:00:00+00:00"}, {"updatedAt", updated},
          {"useCount", 0}};
}
json genius_snippet(const std::string& id, const std::string& updated = "2024-01-01T00:00:00+00:00") {
  return {{"id", id}, {"abbreviation", "g" + id}, {"template", "t"}, {"tags", json::array()},
          {"createdAt", "2024-01-01T00:00:00+00:00"}, {"updatedAt", updated}, {"useCount", 0}};
}
json template_record(const std::string& id, const std::string& updated = "2024-01-01T00:00:00+00:00") {
  return {{"id", id}, {"name", "n"}, {"abbreviation", "t" + id}, {"clipboardData", json::object()},
          {"tags", json::array()}, {"createdAt", "2024-01-01T00:00:00+00:00"}, {"updatedAt", updated}};
}

struct Answer {
  int status = 200;
  std::string body;
};

class ShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_root_.emplace(root_.path());
    std::filesystem::create_directories(dir());
    auto s = net::LoopbackServer::start(
        0,
        [this](const net::HttpRequest& r) {
          std::lock_guard g(mu_);
          requests_.push_back(r);
          std::string action = json::parse(r.body, nullptr, false).value("action", "");
          Answer a = answers_.count(action) ? answers_[action] : Answer{200, R"({"success":true,"message":"ok"})"};
          return net::HttpResponse::json(a.status, a.body);
        },
        "share-test");
    ASSERT_TRUE(s.ok()) << s.error();
    server_ = std::move(*s);
    write_file(dir() / "backend.json",
               json{{"url", "http://127.0.0.1:" + std::to_string(server_->port())}, {"anonKey", "anon-1"}}.dump());
    net::backend_config_reset_for_testing();
    net::proxy_config_reset_for_testing();
    reset_stores();
    auth::auth_session_set({"user-b", "b@example.com", "tok-b", "fp", "2025-12-06T05:00:00+00:00"});
    app::set_current_user_provider(auth::current_user_id);
  }
  void TearDown() override {
    server_.reset();
    reset_stores();
    auth::auth_session_clear();
    net::backend_config_reset_for_testing();
    data_root_.reset();
  }
  static void reset_stores() {
    snippets::snippets_store_reset();
    genius::genius_store_reset();
    templates::templates_store_reset();
  }
  std::filesystem::path dir() const { return root_.path() / "quillex"; }
  void answer(const std::string& action, int status, std::string body) { answers_[action] = {status, std::move(body)}; }
  std::vector<net::HttpRequest> requests() {
    std::lock_guard g(mu_);
    return requests_;
  }
  void write_json(const std::string& name, const json& j) { write_file(dir() / name, j.dump(2)); }
  json read_json(const std::string& name) { return json::parse(read_file(dir() / name)); }

  quillon::testing::TempDir root_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
  std::unique_ptr<net::LoopbackServer> server_;
  std::mutex mu_;
  std::vector<net::HttpRequest> requests_;
  std::map<std::string, Answer> answers_;
};

// Every object of a JSON text has its keys in ascending byte order.
void expect_sorted(const nlohmann::ordered_json& v) {
  if (v.is_object()) {
    std::string last;
    bool first = true;
    for (const auto& [k, e] : v.items()) {
      if (!first) {
        EXPECT_LT(last, k) << v.dump();
      }
      last = k;
      first = false;
      expect_sorted(e);
    }
  } else if (v.is_array()) {
    for (const auto& e : v) expect_sorted(e);
  }
}

TEST_F(ShareTest, CreateSendsThePickedItemsInStoreOrderWithSortedKeys) {
  write_json("snippets.json", {{"snippets", {snippet("s1"), snippet("s2"), snippet("s3")}}, {"settings", json::object()}});
  write_json("genius_snippets.json", {{"snippets", {genius_snippet("g1")}}});
  write_json("templates.json", {{"templates", {template_record("t1")}}});
  answer("create", 200,
         R"({"success":true,"message":"Shared","share_id":"sh-1","extra":1,)"
         R"("summary":{"snippetCount":2,"geniusCount":1,"templateCount":1,"totalCount":4,"more":true}})");

  auto r = share_create_request(" Bob@Example.org ", {"s3", "s1", "s1", "nope", "g1"}, {"g1"}, {"t1", "t1"}, "hi");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->dump(), R"({"success":true,"message":"Shared","share_id":"sh-1",)"
                       R"("summary":{"snippetCount":2,"geniusCount":1,"templateCount":1,"totalCount":4}})");

  auto reqs = requests();
  ASSERT_EQ(reqs.size(), 1u);
  const auto& req = reqs[0];
  EXPECT_EQ(req.path, "/functions/v1/share-snippets");
  EXPECT_EQ(req.header("apikey"), "anon-1");
  EXPECT_EQ(req.header("authorization"), "Bearer anon-1");
  EXPECT_EQ(req.header("x-session-token"), "tok-b");
  EXPECT_EQ(req.header("x-user-id"), "user-b");
  EXPECT_EQ(req.header("content-type"), "application/json");

  auto body = nlohmann::ordered_json::parse(req.body);
  expect_sorted(body);
  EXPECT_EQ(req.body.rfind(R"({"action":"create","message":"hi","recipient_email":" Bob@Example.org ","snippet_data":{)", 0), 0u)
      << req.body;
  std::vector<std::string> ids;
  for (const auto& s : body["snippet_data"]["snippets"]) ids.push_back(s["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"s1", "s3"}));
  EXPECT_EQ(body["snippet_data"]["geniusSnippets"].size(), 1u);
  EXPECT_EQ(body["snippet_data"]["templates"].size(), 1u);
  EXPECT_EQ(body["snippet_data"]["snippets"][0]["content"], "c-s1");
}

TEST_F(ShareTest, AbsentNoteIsSentExactlyAndAnEmptyShareIsRefused) {
  write_json("templates.json", {{"templates", {template_record("t1")}}});
  struct Case {
    std::optional<std::string> note;
    std::string message_json;
  };
  for (const Case& c : {Case{std::nullopt, "null"}, Case{"", R"("")"}}) {
    answer("create", 200, R"({"success":false,"message":"Recipient not found"})");
    auto r = share_create_request("b@x", {}, {}, {"t1"}, c.note);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->dump(), R"({"success":false,"message":"Recipient not found","share_id":null,"summary":null})");
    auto body = json::parse(requests().back().body);
    EXPECT_EQ(body["message"].dump(), c.message_json);
    EXPECT_EQ(body["snippet_data"]["templates"].size(), 1u);
  }

  const size_t sent = requests().size();
  for (const auto& ids : {std::vector<std::string>{}, std::vector<std::string>{"no-such-id"}}) {
    auto r = share_create_request("b@x", ids, ids, {}, std::nullopt);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Nothing to share: choose at least one snippet, genius snippet or template");
  }
  EXPECT_EQ(requests().size(), sent) << "an empty share is never sent";
}

TEST_F(ShareTest, HeadersGoInTheirOrder) {
  auto h = share_headers({"user-b", "tok-b"});
  std::vector<std::string> names;
  for (const auto& [n, v] : h) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"apikey", "Authorization", "x-session-token", "x-user-id", "Content-Type"}));
}

TEST_F(ShareTest, StatusOutside2xxBecomesTheActionsText) {
  struct Case {
    int status;
    std::string body;
    std::string error;  // empty: success
  };
  const Case cases[] = {
      {403, R"({"error":"nope"})", R"(Decline share failed (403 Forbidden): {"error":"nope"})"},
      {500, "", "Decline share failed (500 Internal Server Error): "},
      {299, "not json", ""},
      {300, "x", "Decline share failed (300 Multiple Choices): x"},
      {599, "down", "Decline share failed (599 <unknown status code>): down"},
  };
  for (const auto& c : cases) {
    answer("decline", c.status, c.body);
    auto r = share_decline("sh-1");
    EXPECT_EQ(requests().back().body, R"({"action":"decline","share_id":"sh-1"})");
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << c.status << ": " << r.error();
    } else {
      ASSERT_FALSE(r.ok()) << c.status;
      EXPECT_EQ(r.error(), c.error);
    }
  }
  answer("create", 403, R"({"error":"forbidden"})");
  write_json("templates.json", {{"templates", {template_record("t1")}}});
  auto created = share_create_request("b@x", {}, {}, {"t1"}, std::nullopt);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), R"(Share request failed (403 Forbidden): {"error":"forbidden"})");
}

TEST_F(ShareTest, MalformedAnswersFailWithTheReadersText) {
  answer("create", 200, R"({"success":true})");
  write_json("templates.json", {{"templates", {template_record("t1")}}});
  auto created = share_create_request("b@x", {}, {}, {"t1"}, std::nullopt);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), "Failed to parse response: error decoding response body");

  answer("get", 200, "{\"share\":null,\n\"message\":\"m\"}");
  auto got = share_get_preview("sh-1");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "Failed to parse response: missing field `success` at line 2 column 14");

  answer("list_pending", 200,
         R"({"success":true,"shares":[{"id":"1","sender_email":"a@x","created_at":"c","expires_at":"e",)"
         R"("snippet_summary":{"snippetCount":1,"geniusCount":0,"templateCount":0}}]})");
  auto listed = share_list_pending();
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error().rfind("Failed to parse response: missing field `totalCount`", 0), 0u) << listed.error();

  answer("get", 200, R"({"success":true,"share":null})");
  auto missing = share_get_preview("sh-1");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Share not found");
}

TEST_F(ShareTest, ListAndPreviewPassTheServiceRecordsOn) {
  answer("list_pending", 200,
         R"({"success":false,"shares":[{"id":"1","sender_email":"a@x","created_at":"c","expires_at":"e","x":1,)"
         R"("snippet_summary":{"snippetCount":1,"geniusCount":0,"templateCount":0,"totalCount":1}}]})");
  auto listed = share_list_pending();
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(listed->dump(), R"([{"id":"1","sender_email":"a@x","snippet_summary":{"snippetCount":1,"geniusCount":0,)"
                            R"("templateCount":0,"totalCount":1},"message":null,"created_at":"c","expires_at":"e"}])");
  answer("list_pending", 200, R"({"success":true,"shares":null})");
  auto empty = share_list_pending();
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(empty->dump(), "[]");

  json s = snippet("s9");
  s["unknownKey"] = 5;
  json share{{"id", "sh-2"}, {"sender_email", "a@x"}, {"message", "note"}, {"created_at", "c"},
             {"snippet_data", {{"snippets", {s}}, {"geniusSnippets", json::array()}, {"templates", json::array()}}},
             {"snippet_summary", {{"snippetCount", 1}, {"geniusCount", 0}, {"templateCount", 0}, {"totalCount", 1}}}};
  answer("get", 200, json{{"success", false}, {"share", share}}.dump());
  auto got = share_get_preview("sh-2");
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ((*got)["snippet_data"]["snippets"][0]["id"], "s9");
  EXPECT_FALSE((*got)["snippet_data"]["snippets"][0].contains("unknownKey"));
  EXPECT_EQ((*got)["message"], "note");
  EXPECT_EQ(json::parse(requests().back().body), (json{{"action", "get"}, {"share_id", "sh-2"}}));
}

json accept_answer(const json& snippets_list, const json& genius_list, const json& templates_list) {
  return {{"success", true}, {"message", "Accepted"},
          {"snippet_data", {{"snippets", snippets_list}, {"geniusSnippets", genius_list}, {"templates", templates_list}}}};
}

// The preview of the same share: the content an accept saves before it tells
// the backend.
json get_answer(const json& accepted) {
  json share{{"id", "sh-1"}, {"sender_email", "a@x"}, {"created_at", "c"}, {"snippet_data", accepted["snippet_data"]},
             {"snippet_summary", {{"snippetCount", 0}, {"geniusCount", 0}, {"templateCount", 0}, {"totalCount", 0}}}};
  return {{"success", true}, {"share", share}};
}

TEST_F(ShareTest, AcceptAddsNewIdsAfterTheLocalItemsAndKeepsTheFolders) {
  write_json("snippets.json", {{"snippets", {snippet("s1")}},
                               {"settings", {{"theme", "dark"}}},
                               {"folders", {{{"id", "f1"}, {"name", "Work"}, {"createdAt", "c"}, {"updatedAt", "u"}}}}});
  write_json("genius_snippets.json", {{"snippets", {genius_snippet("g1")}}});
  json accepted = accept_answer(json::array({snippet("s1"), snippet("s2")}),
                                json::array({genius_snippet("g1"), genius_snippet("g2")}),
                                json::array({template_record("t1")}));
  answer("get", 200, get_answer(accepted).dump());
  answer("accept", 200, accepted.dump());

  auto r = share_accept("sh-1");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->dump(), R"({"success":true,"message":"Snippets merged successfully","snippets_added":1,)"
                       R"("genius_added":1,"templates_added":1})");

  auto local = snippets::snippets_snapshot();
  ASSERT_TRUE(local.ok());
  ASSERT_EQ(local->size(), 2u);
  EXPECT_EQ((*local)[0].id, "s1");
  EXPECT_EQ((*local)[1].id, "s2");

  json file = read_json("snippets.json");
  EXPECT_EQ(file["ownerId"], "user-b");
  ASSERT_EQ(file["folders"].size(), 1u);
  EXPECT_EQ(file["folders"][0]["id"], "f1");
  EXPECT_EQ(read_json("genius_snippets.json")["snippets"].size(), 2u);
  EXPECT_EQ(read_json("templates.json")["templates"][0]["id"], "t1");
}

// A held id takes the sender's copy only when it was changed later; in each
// store, and never counted as added.
TEST_F(ShareTest, AcceptTakesAKnownIdOnlyWhenTheReceivedCopyIsNewer) {
  const std::string mid = "2024-06-01T00:00:00+00:00";
  struct Case {
    std::string id;
    std::string received_updated;
    bool replaced;
  };
  const Case cases[] = {{"older", "2024-01-01T00:00:00+00:00", false},
                        {"equal", mid, false},
                        {"newer", "2099-01-01T00:00:00+00:00", true}};
  json local_snippets = json::array(), local_genius = json::array(), local_templates = json::array();
  json in_snippets = json::array(), in_genius = json::array(), in_templates = json::array();
  for (const auto& c : cases) {
    local_snippets.push_back(snippet(c.id, mid));
    local_genius.push_back(genius_snippet(c.id, mid));
    local_templates.push_back(template_record(c.id, mid));
    json s = snippet(c.id, c.received_updated), g = genius_snippet(c.id, c.received_updated),
         t = template_record(c.id, c.received_updated);
    s["content"] = "sender's";
    g["template"] = "sender's";
    t["name"] = "sender's";
    in_snippets.push_back(s);
    in_genius.push_back(g);
    in_templates.push_back(t);
  }
  write_json("snippets.json", {{"snippets", local_snippets}, {"settings", json::object()}});
  write_json("genius_snippets.json", {{"snippets", local_genius}});
  write_json("templates.json", {{"templates", local_templates}});
  json accepted = accept_answer(in_snippets, in_genius, in_templates);
  answer("get", 200, get_answer(accepted).dump());
  answer("accept", 200, accepted.dump());

  auto r = share_accept("sh-1");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["snippets_added"], 0);
  EXPECT_EQ((*r)["genius_added"], 0);
  EXPECT_EQ((*r)["templates_added"], 0);

  json snippets_file = read_json("snippets.json")["snippets"];
  json genius_file = read_json("genius_snippets.json")["snippets"];
  json templates_file = read_json("templates.json")["templates"];
  ASSERT_EQ(snippets_file.size(), 3u);
  ASSERT_EQ(genius_file.size(), 3u);
  ASSERT_EQ(templates_file.size(), 3u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(snippets_file[i]["id"], c.id);
    EXPECT_EQ(snippets_file[i]["content"] == "sender's", c.replaced) << c.id;
    EXPECT_EQ(snippets_file[i]["updatedAt"], c.replaced ? c.received_updated : mid) << c.id;
    EXPECT_EQ(genius_file[i]["template"] == "sender's", c.replaced) << c.id;
    EXPECT_EQ(templates_file[i]["name"] == "sender's", c.replaced) << c.id;
  }
  auto local = snippets::snippets_snapshot();
  ASSERT_TRUE(local.ok());
  EXPECT_EQ((*local)[2].content, "sender's") << "the store holds what the file holds";
}

TEST_F(ShareTest, AcceptWithEmptyListsStillSavesEachStore) {
  write_json("templates.json", {{"templates", {template_record("t0")}}});
  json accepted = accept_answer(json::array(), json::array(), json::array());
  answer("get", 200, get_answer(accepted).dump());
  answer("accept", 200, accepted.dump());
  auto r = share_accept("sh-1");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["snippets_added"], 0);
  json snippets_file = read_json("snippets.json");  // was missing: created with the default settings
  EXPECT_EQ(snippets_file["ownerId"], "user-b");
  EXPECT_TRUE(snippets_file["settings"].is_object());
  EXPECT_FALSE(snippets_file["settings"].empty());
  EXPECT_EQ(read_json("genius_snippets.json")["ownerId"], "user-b");
  json templates_file = read_json("templates.json");
  EXPECT_EQ(templates_file["ownerId"], "user-b");
  EXPECT_EQ(templates_file["templates"].size(), 1u);
}

TEST_F(ShareTest, APreviewThatFailsChangesNothingAndTellsTheBackendNothing) {
  struct Case {
    int status;
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {200, R"({"success":false,"message":"Share expired"})", "Share not found"},
      {404, R"({"error":"gone"})", "Get share failed (404"},
  };
  for (const auto& c : cases) {
    answer("get", c.status, c.body);
    auto r = share_accept("sh-1");
    ASSERT_FALSE(r.ok()) << c.body;
    EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
  }
  for (const auto& req : requests()) EXPECT_NE(json::parse(req.body)["action"], "accept");
  EXPECT_FALSE(std::filesystem::exists(dir() / "snippets.json"));
  EXPECT_FALSE(std::filesystem::exists(dir() / "genius_snippets.json"));
  EXPECT_FALSE(std::filesystem::exists(dir() / "templates.json"));
}

// The content is on disk before the backend consumes the share: an accept
// that fails after the preview (a dropped answer, a refusal, a stop) keeps
// the items, and the repeated accept adds nothing twice.
TEST_F(ShareTest, AnAcceptInterruptedAfterThePreviewKeepsTheItemsAndARetryAddsNothingTwice) {
  json accepted = accept_answer(json::array({snippet("s1")}), json::array({genius_snippet("g1")}), json::array());
  answer("get", 200, get_answer(accepted).dump());
  const std::string failures[] = {R"({"error":"boom"})", R"({"success":true,"message":"ok","snippet_data":null})"};
  for (const auto& body : failures) {
    answer("accept", body.find("boom") != std::string::npos ? 500 : 200, body);
    ASSERT_FALSE(share_accept("sh-1").ok()) << body;
    ASSERT_EQ(read_json("snippets.json")["snippets"].size(), 1u) << body;
    EXPECT_EQ(read_json("genius_snippets.json")["snippets"].size(), 1u) << body;
  }
  std::vector<std::string> actions;
  for (const auto& req : requests()) actions.push_back(json::parse(req.body)["action"]);
  EXPECT_EQ(actions, (std::vector<std::string>{"get", "accept", "get", "accept"})) << "preview first, then accept";

  answer("accept", 200, accepted.dump());
  auto r = share_accept("sh-1");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["snippets_added"], 0);
  EXPECT_EQ((*r)["genius_added"], 0);
  EXPECT_EQ(read_json("snippets.json")["snippets"].size(), 1u);
  auto local = snippets::snippets_snapshot();
  ASSERT_TRUE(local.ok());
  EXPECT_EQ(local->size(), 1u);
}

TEST_F(ShareTest, NoSessionMeansNothingIsSent) {
  auth::auth_session_clear();
  auto r = share_list_pending();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Not authenticated");
  EXPECT_TRUE(requests().empty());
}

}  // namespace
}  // namespace quillon::sharing
