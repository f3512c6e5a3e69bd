// Sync's groundwork in the running program, signed in against the local
// backend: a snippet saved and deleted leaves its pending change and its
// tombstone, restoring it forgets the tombstone; and the backend's storage
// function keeps every account to its own folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "local_backend/local_backend.h"
#include "signed_in.h"
#include "support/http_client.h"
#include "support/http_json.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

using namespace quillon::testing;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> pending_kinds(const fs::path& data) {
  std::vector<std::string> out;
  const auto doc = nlohmann::json::parse(read_file(data / "sync_state.json"));
  for (const auto& p : doc["pendingChanges"]) out.push_back(p["file_type"].get<std::string>());
  return out;
}

std::vector<std::string> tombstone_ids(const fs::path& data) {
  std::vector<std::string> out;
  if (!fs::exists(data / "tombstones.json")) return out;
  const auto doc = nlohmann::json::parse(read_file(data / "tombstones.json"));
  for (const auto& t : doc["tombstones"]) out.push_back(t["id"].get<std::string>());
  return out;
}

}  // namespace

TEST(SyncEndToEnd, SavesQueueChangesDeletionsLeaveTombstonesAndTheCloudFolderIsTheAccounts) {
  TempDir root, backend_dir;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok()) << backend.error();
  auto dana = (*backend)->store().add_user("dana@example.com", "pw-dana");
  auto eve = (*backend)->store().add_user("eve@example.com", "pw-eve");
  ASSERT_TRUE(dana.ok() && eve.ok());
  fs::create_directories(root.path() / "quillex");
  write_file(root.path() / "quillex" / "backend.json",
             nlohmann::json{{"url", (*backend)->url()}, {"anonKey", "anon-e2e"}}.dump());

  Program p(root.path());
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  Endpoint e = endpoint_of(p.main_window_url());
  auto login = call(e, "auth_login", R"({"email":"dana@example.com","password":"pw-dana"})");
  ASSERT_EQ(login.status, 200) << login.body;
  ASSERT_EQ(json_of(login)["success"], true) << login.body;

  auto created = call(e, "create_snippet",
                      nlohmann::json{{"snippet", {{"name", "Greeting"}, {"abbreviation", "hi;"}, {"content", "Hello"},
                                                  {"tags", nlohmann::json::array()}}}}
                          .dump());
  ASSERT_EQ(created.status, 200) << created.body;
  const auto snippet = json_of(created);
  const std::string id = snippet["id"];
  auto deleted = call(e, "delete_snippet", nlohmann::json{{"id", id}}.dump());
  ASSERT_EQ(deleted.status, 200) << deleted.body;

  const fs::path data = p.data_dir();
  EXPECT_TRUE(eventually([&] { return tombstone_ids(data) == std::vector<std::string>{id}; }));
  auto kinds = pending_kinds(data);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "Snippets"), 1) << read_file(data / "sync_state.json");

  auto restored = call(e, "bulk_restore_snippets", nlohmann::json{{"snippets", {snippet}}}.dump());
  ASSERT_EQ(restored.status, 200) << restored.body;
  EXPECT_TRUE(eventually([&] { return tombstone_ids(data).empty(); }));
  EXPECT_EQ(json_of(call(e, "get_all_snippets")).size(), 1u);

  // The backend alone: dana's session reaches dana's folder only.
  std::string token;
  auto sessions = (*backend)->store().sessions();
  ASSERT_TRUE(sessions.ok());
  for (const auto& s : *sessions)
    if (s.user_id == dana->id) token = s.token;
  ASSERT_FALSE(token.empty()) << read_file(backend_dir.path() / "sessions.json");
  const uint16_t port = (*backend)->port();
  auto storage = [&](const std::string& method, const std::string& query, const std::string& user,
                     const std::string& tok, const std::string& body = "") {
    return http_request(port, method, "/functions/v1/sync-storage?" + query, body,
                        {{"apikey", "anon-e2e"}, {"Authorization", "Bearer anon-e2e"}, {"x-session-token", tok},
                         {"x-user-id", user}, {"Content-Type", "application/json"}});
  };
  EXPECT_EQ(storage("POST", "action=upload&path=snippets.json", dana->id, token, "{}").status, 200);
  EXPECT_TRUE(fs::exists(backend_dir.path() / "sync_storage" / dana->id / "snippets.json"));
  EXPECT_EQ(storage("GET", "action=download&path=snippets.json", dana->id, token).body, "{}");

  auto other_user = storage("GET", "action=download&path=snippets.json", eve->id, token);
  EXPECT_EQ(other_user.status, 401);
  EXPECT_EQ(json_of(other_user)["error_code"], "INVALID_SESSION");
  EXPECT_EQ(storage("GET", "action=download&path=snippets.json", dana->id, "forged").status, 401);
  auto escape = storage("POST", "action=upload&path=..%2F" + eve->id + "%2Fsnippets.json", dana->id, token, "{}");
  EXPECT_EQ(escape.status, 400);
  EXPECT_FALSE(fs::exists(backend_dir.path() / "sync_storage" / eve->id));
  EXPECT_EQ(storage("PUT", "action=upload&path=x.json", dana->id, token, "{}").status, 405);
}
