// The share commands against the local backend's share-snippets function:
// recipients are resolved by address, a share is seen and acted on only by
// its recipient, expires after its lifetime, and leaves the service once
// accepted or declined.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/current_user.h"
#include "auth/auth_session.h"
#include "genius/genius_store.h"
#include "local_backend/local_backend.h"
#include "net/backend_config.h"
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

class BackendShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_root_.emplace(root_.path());
    std::filesystem::create_directories(dir());
    auto b = local_backend::LocalBackend::start({backend_dir_.path(), 0, std::nullopt});
    ASSERT_TRUE(b.ok()) << b.error();
    backend_ = std::move(*b);
    write_file(dir() / "backend.json", json{{"url", backend_->url()}, {"anonKey", "anon-1"}}.dump());
    net::backend_config_reset_for_testing();
    net::proxy_config_reset_for_testing();
    a_ = account("alice@example.org", "tok-a");
    b_ = account("bob@example.org", "tok-b");
    c_ = account("carol@example.org", "tok-c");
    app::set_current_user_provider(auth::current_user_id);
    reset_stores();
  }
  void TearDown() override {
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
  std::string account(const std::string& email, const std::string& token) {
    auto u = backend_->store().add_user(email, "password-1");
    EXPECT_TRUE(u.ok());
    auto sessions = backend_->store().sessions();
    EXPECT_TRUE(sessions.ok());
    sessions->push_back({token, u->id, 4'000'000'000});
    EXPECT_TRUE(backend_->store().put_sessions(*sessions).ok());
    tokens_[u->id] = token;
    return u->id;
  }
  void act_as(const std::string& user) {
    auth::auth_session_set({user, "", tokens_[user], "fp", "2025-12-06T05:00:00+00:00"});
  }
  std::string send_one_snippet(const std::string& to) {
    act_as(a_);
    auto r = share_create_request(to, {"s1"}, {}, {}, "for you");
    EXPECT_TRUE(r.ok()) << r.error();
    if (!r.ok()) return "";
    EXPECT_TRUE((*r)["success"].get<bool>()) << r->dump();
    return (*r)["share_id"].is_string() ? (*r)["share_id"].get<std::string>() : "";
  }
  std::filesystem::path dir() const { return root_.path() / "quillex"; }

  quillon::testing::TempDir root_;
  std::optional<quillon::testing::TestDataRoot> data_root_;
  quillon::testing::TempDir backend_dir_;
  std::unique_ptr<local_backend::LocalBackend> backend_;
  std::map<std::string, std::string> tokens_;
  std::string a_, b_, c_;
};

void write_snippets(const std::filesystem::path& dir) {
  json s{{"id", "s1"}, {"name", "Address"}, {"abbreviation", "addr"}, {"content", "1 Main St"},
         {"tags", json::array()}, {"createdAt", "2024-01-01T00:00:00+00:00"},
         {"updatedAt", "2024-01-01T00:00:00+00:00"}, {"useCount", 0}};
  write_file(dir / "snippets.json", json{{"snippets", {s}}, {"settings", json::object()}}.dump());
}

TEST_F(BackendShareTest, RecipientMustBeAnotherKnownAccount) {
  write_snippets(dir());
  act_as(a_);
  struct Case {
    std::string to;
    std::string message;
  };
  for (const Case& c : {Case{"nobody@example.org", "Recipient not found"},
                        Case{" Alice@Example.org ", "You cannot share with yourself"}}) {
    auto r = share_create_request(c.to, {"s1"}, {}, {}, std::nullopt);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE((*r)["success"].get<bool>());
    EXPECT_EQ((*r)["message"], c.message);
  }
}

TEST_F(BackendShareTest, OnlyTheRecipientSeesAndEndsAShare) {
  write_snippets(dir());
  std::string id = send_one_snippet("  BOB@example.org");
  ASSERT_FALSE(id.empty());

  act_as(c_);
  auto listed = share_list_pending();
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_TRUE(listed->empty());
  const std::string not_found = R"(404 Not Found): {"success":false,"message":"Share not found"})";
  auto got = share_get_preview(id);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "Get share failed (" + not_found);
  auto declined = share_decline(id);
  ASSERT_FALSE(declined.ok());
  EXPECT_EQ(declined.error(), "Decline share failed (" + not_found);
  auto accepted = share_accept(id);
  ASSERT_FALSE(accepted.ok());
  EXPECT_EQ(accepted.error(), "Get share failed (" + not_found) << "the accept reads the share first";

  act_as(b_);
  listed = share_list_pending();
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0]["sender_email"], "alice@example.org");
  EXPECT_EQ((*listed)[0]["message"], "for you");
  EXPECT_EQ((*listed)[0]["snippet_summary"]["totalCount"], 1);
  got = share_get_preview(id);
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ((*got)["snippet_data"]["snippets"][0]["content"], "1 Main St");

  // B's own data: the sender's snippets.json is set aside for this account.
  reset_stores();
  std::filesystem::remove(dir() / "snippets.json");
  accepted = share_accept(id);
  ASSERT_TRUE(accepted.ok()) << accepted.error();
  EXPECT_EQ((*accepted)["snippets_added"], 1);
  auto local = snippets::snippets_snapshot();
  ASSERT_TRUE(local.ok());
  ASSERT_EQ(local->size(), 1u);
  EXPECT_EQ((*local)[0].abbreviation, "addr");

  listed = share_list_pending();
  ASSERT_TRUE(listed.ok());
  EXPECT_TRUE(listed->empty());
  EXPECT_FALSE(share_decline(id).ok());
}

TEST_F(BackendShareTest, ExpiredSharesAreGone) {
  write_snippets(dir());
  std::string id = send_one_snippet("bob@example.org");
  ASSERT_FALSE(id.empty());
  auto shares = json::parse(read_file(backend_dir_.path() / "shares.json"));
  shares["shares"][0]["expiresUnix"] = 1000;
  write_file(backend_dir_.path() / "shares.json", shares.dump());

  act_as(b_);
  auto listed = share_list_pending();
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_TRUE(listed->empty());
  EXPECT_FALSE(share_get_preview(id).ok());
}

TEST_F(BackendShareTest, BodiesOutsideTheFormAreRefused) {
  act_as(b_);
  auto client = share_http_client();
  ASSERT_TRUE(client.ok());
  ShareSession session{b_, "tok-b"};
  for (const char* body : {R"({"action":"nope"})", R"({"action":"list_pending","x":1})", R"({"action":"get"})",
                           R"({"action":"create","recipient_email":"alice@example.org","message":null})", "[]",
                           R"({"action":5})", R"({"action":null,"share_id":"x"})"}) {
    auto r = share_post(**client, session, body);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->status, 400) << body;
    EXPECT_EQ(r->body.find("json.exception"), std::string::npos) << r->body;
  }
  auto wrong_user = share_post(**client, {a_, "tok-b"}, R"({"action":"list_pending"})");
  ASSERT_TRUE(wrong_user.ok());
  EXPECT_EQ(wrong_user->status, 401);
}

}  // namespace
}  // namespace quillon::sharing
