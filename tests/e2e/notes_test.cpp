// Notes in the running program over /ipc against the local backend: once the
// notes key has come, notes are created, edited, filed and locked; notes.json
// holds them sealed; they are there again after a restart and after signing
// out and in; a malformed argument is refused before the sign-in gate.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "local_backend/local_backend.h"
#include "signed_in.h"
#include "support/http_json.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

using namespace quillon::testing;
namespace fs = std::filesystem;

namespace {

void sign_in(const Endpoint& e) {
  auto r = call(e, "auth_login", R"({"email":"dana@example.com","password":"pw-dana"})");
  ASSERT_EQ(r.status, 200) << r.body;
  ASSERT_EQ(json_of(r)["success"], true) << r.body;
}

bool notes_key_held(const Endpoint& e) { return json_of(call(e, "zcrypt_status"))["available"] == true; }

std::vector<std::string> contents(const Endpoint& e) {
  std::vector<std::string> out;
  auto r = call(e, "notes_get_all");
  if (r.status != 200) return out;
  for (const auto& n : json_of(r))
    if (n["noteKind"] == "normal") out.push_back(n["content"]);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(NotesEndToEnd, SealedAtRestAndKeptAcrossRestartAndSignOut) {
  TempDir root, backend_dir;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok()) << backend.error();
  ASSERT_TRUE((*backend)->store().add_user("dana@example.com", "pw-dana").ok());
  fs::create_directories(root.path() / "quillex");
  write_file(root.path() / "quillex" / "backend.json",
             nlohmann::json{{"url", (*backend)->url()}, {"anonKey", "anon-e2e"}}.dump());
  const std::vector<std::string> kExpected = {"milk, eggs", "the plan"};
  const fs::path notes_file = root.path() / "quillex" / "notes.json";

  {
    Program p(root.path());
    ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
    Endpoint e = endpoint_of(p.main_window_url());
    auto bad = call(e, "notes_create", R"({"note":{"content":"x"}})");
    EXPECT_EQ(bad.status, 400);
    EXPECT_NE(bad.body.find("missing field `title`"), std::string::npos) << "before the gate: " << bad.body;
    EXPECT_EQ(call(e, "notes_create", R"({"note":{"title":"x"}})").body, "\"Not authenticated\"");

    sign_in(e);
    ASSERT_TRUE(eventually([&] { return notes_key_held(e); }, std::chrono::seconds(10))) << "the notes key";
    auto created = call(e, "notes_create", R"({"note":{"title":"Groceries","content":"milk"}})");
    ASSERT_EQ(created.status, 200) << created.body;
    const std::string id = json_of(created)["id"];
    auto edited = call(e, "notes_update", nlohmann::json{{"id", id}, {"note", {{"content", "milk, eggs"}}}}.dump());
    ASSERT_EQ(edited.status, 200) << edited.body;
    EXPECT_EQ(call(e, "notes_create", R"({"note":{"title":" groceries "}})").body,
              "\"A note with this title already exists\"");
    auto folder = call(e, "notes_folder_create", R"({"folder":{"name":"Home","color":"#4a90d9"}})");
    ASSERT_EQ(folder.status, 200) << folder.body;
    auto second = call(e, "notes_create",
                       nlohmann::json{{"note", {{"title", "Plan"}, {"content", "the plan"}, {"folderId", json_of(folder)["id"]}}}}.dump());
    ASSERT_EQ(second.status, 200) << second.body;
    EXPECT_EQ(contents(e), kExpected);

    const std::string on_disk = read_file(notes_file);
    EXPECT_EQ(on_disk.find("milk"), std::string::npos) << on_disk;
    EXPECT_EQ(on_disk.find("Home"), std::string::npos);
    EXPECT_NE(on_disk.find("\"keyId\": \"nk:"), std::string::npos);
    EXPECT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
    EXPECT_EQ(p.wait_exit(), 0);
  }
  {
    Program p(root.path());
    ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
    Endpoint e = endpoint_of(p.main_window_url());
    ASSERT_TRUE(eventually([&] { return contents(e) == kExpected; }, std::chrono::seconds(10)))
        << "opened once the key came back after the restart";
    EXPECT_EQ(call(e, "auth_logout").body, "null");
    EXPECT_TRUE(fs::exists(notes_file)) << "signing out keeps the account's notes";
    EXPECT_EQ(call(e, "notes_get_all").body, "\"Not authenticated\"");
    sign_in(e);
    EXPECT_TRUE(eventually([&] { return contents(e) == kExpected; }, std::chrono::seconds(10)));
    EXPECT_EQ(p.session_log_text().find("does not unseal"), std::string::npos);
    EXPECT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
    EXPECT_EQ(p.wait_exit(), 0);
  }
}
