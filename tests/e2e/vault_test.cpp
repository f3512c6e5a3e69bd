// The vault in the running program, signed in against the local backend:
// created, unlocked, its entries added, changed and removed (always answered
// masked), locked; its files have their fixed forms in the account's folder
// and no entry password appears in any file of the data folder; sign-out and
// a user switch lock it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "local_backend/local_backend.h"
#include "support/http_client.h"
#include "support/http_json.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

using namespace quillon::testing;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

namespace fs = std::filesystem;

namespace {

std::string entry_arg(const std::string& name, const std::string& abbreviation, const std::string& password) {
  return nlohmann::json{{"entry",
                         {{"name", name}, {"abbreviation", abbreviation}, {"password", password},
                          {"username", "dana"}, {"tags", {"web"}}}}}
      .dump();
}

// Every file below `dir`, with its text.
std::vector<std::pair<fs::path, std::string>> all_files(const fs::path& dir) {
  std::vector<std::pair<fs::path, std::string>> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.emplace_back(e.path(), read_file(e.path()));
  return out;
}

}  // namespace

TEST(VaultEndToEnd, CreateUnlockEditLockAndTheFilesKeepNoPassword) {
  TempDir root, backend_dir;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok()) << backend.error();
  auto dana = (*backend)->store().add_user("dana@example.com", "pw-dana");
  ASSERT_TRUE(dana.ok());
  ASSERT_TRUE((*backend)->store().add_user("eve@example.com", "pw-eve").ok());
  fs::create_directories(root.path() / "quillex");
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
  const std::string kMaster = "Master-Pass-5521";
  const std::string kFirst = "Entry-Secret-9431", kSecond = "Second-Secret-7733", kThird = "Third-Secret-1188";

  EXPECT_EQ(json_of(call(e, "vault_get_status"))["exists"], false) << "signed out: all false";
  EXPECT_EQ(call(e, "vault_create", nlohmann::json{{"password", kMaster}}.dump()).body, "\"Not authenticated\"");
  sign_in("dana@example.com", "pw-dana");
  // The account's zcrypt key arrives after the sign-in; the unlock then
  // keeps its wrap beside the content key.
  bool key_held = false;
  for (int i = 0; i < 200 && !key_held; ++i) {
    key_held = json_of(call(e, "zcrypt_status"))["available"] == true;
    if (!key_held) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(key_held) << "the zcrypt key after the sign-in";

  ASSERT_EQ(call(e, "vault_create", nlohmann::json{{"password", kMaster}}.dump()).body, "null");
  auto status = json_of(call(e, "vault_get_status"));
  EXPECT_EQ(status["exists"], true);
  EXPECT_EQ(status["unlocked"], false);
  EXPECT_EQ(call(e, "vault_get_all_entries").body, "\"Vault is locked\"");
  EXPECT_EQ(call(e, "vault_unlock", R"({"password":"wrong"})").body, "\"Invalid password\"");
  auto unlocked = call(e, "vault_unlock", nlohmann::json{{"password", kMaster}}.dump());
  ASSERT_EQ(unlocked.status, 200) << unlocked.body;
  EXPECT_EQ(unlocked.body, "[]");

  auto created = call(e, "vault_create_entry", entry_arg("Bank", "bnk", kFirst));
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(json_of(created)["password_preview"], "********");
  EXPECT_EQ(created.body.find(kFirst), std::string::npos);
  const std::string id = json_of(created)["id"];
  EXPECT_EQ(call(e, "vault_create_entry", entry_arg("Other", "bnk", "x")).body, "\"Abbreviation already exists\"");
  auto updated = call(e, "vault_update_entry",
                      nlohmann::json{{"id", id}, {"update", {{"password", kSecond}, {"website", "https://bank.example"}}}}.dump());
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(json_of(updated)["website"], "https://bank.example");
  auto third = call(e, "vault_create_entry", entry_arg("Mail", "ml", kThird));
  ASSERT_EQ(third.status, 200) << third.body;
  EXPECT_EQ(call(e, "vault_delete_entry", nlohmann::json{{"id", json_of(third)["id"]}}.dump()).body, "null");
  auto all = json_of(call(e, "vault_get_all_entries"));
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["name"], "Bank");
  EXPECT_EQ(json_of(call(e, "vault_get_status"))["entry_count"], 1);
  EXPECT_EQ(call(e, "vault_lock").body, "null");
  EXPECT_EQ(call(e, "vault_get_all_entries").body, "\"Vault is locked\"");

  // The files, in the account's folder.
  fs::path dir = p.data_dir() / "vault" / dana->id;
  std::string config_text = read_file(dir / "vault_config.json");
  EXPECT_NE(config_text.back(), '\n');
  auto config = nlohmann::ordered_json::parse(config_text);
  std::vector<std::string> members;
  for (const auto& [k, v] : config.items()) members.push_back(k);
  EXPECT_EQ(members, (std::vector<std::string>{"password_hash", "salt", "createdAt", "version", "yubikeyWraps",
                                               "contentKeys"}));
  EXPECT_THAT(config["password_hash"].get<std::string>(), StartsWith("$argon2id$v=19$m=65536,t=4,p=4$"));
  EXPECT_EQ(config["salt"].get<std::string>().size(), 44u);
  EXPECT_THAT(config["createdAt"].get<std::string>(), HasSubstr("+00:00"));
  EXPECT_EQ(config["version"], 2);
  EXPECT_EQ(config["yubikeyWraps"], nlohmann::json::array());
  ASSERT_EQ(config["contentKeys"].size(), 2u);
  EXPECT_THAT(config["contentKeys"][0]["keyId"].get<std::string>(), MatchesRegex("dek:.{36}"));
  EXPECT_THAT(config["contentKeys"][1]["keyId"].get<std::string>(), StartsWith("nk:")) << "the zcrypt key's wrap";
  EXPECT_THAT(config_text, HasSubstr("\n  \"version\": 2,\n"));
  std::string data_text = read_file(dir / "vault.json");
  auto data = nlohmann::ordered_json::parse(data_text);
  members.clear();
  for (const auto& [k, v] : data.items()) members.push_back(k);
  EXPECT_EQ(members, (std::vector<std::string>{"nonce", "ciphertext", "salt", "epoch", "twofa"}));
  EXPECT_EQ(data["salt"], config["salt"]) << "a password session writes the config's salt";
  EXPECT_EQ(data["epoch"], 0);
  EXPECT_EQ(data["twofa"], false);
  for (const char* f : {"vault_config.json", "vault.json"}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / f).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
  }
  for (const auto& [path, text] : all_files(p.data_dir()))
    for (const std::string& secret : {kFirst, kSecond, kThird, kMaster})
      EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << path;

  // Sign-out locks it; signing in again finds it locked.
  ASSERT_EQ(call(e, "vault_unlock", nlohmann::json{{"password", kMaster}}.dump()).status, 200);
  EXPECT_EQ(call(e, "auth_logout").body, "null");
  EXPECT_EQ(call(e, "vault_get_all_entries").body, "\"Not authenticated\"");
  EXPECT_EQ(call(e, "vault_create_entry", entry_arg("X", "x", "y")).body, "\"Not authenticated\"");
  sign_in("dana@example.com", "pw-dana");
  EXPECT_EQ(call(e, "vault_get_all_entries").body, "\"Vault is locked\"");

  // Another account has a vault of its own; Dana's stays as it was.
  ASSERT_EQ(call(e, "vault_unlock", nlohmann::json{{"password", kMaster}}.dump()).status, 200);
  EXPECT_EQ(call(e, "auth_logout").body, "null");
  sign_in("eve@example.com", "pw-eve");
  EXPECT_EQ(json_of(call(e, "vault_get_status"))["exists"], false);
  EXPECT_EQ(call(e, "vault_get_all_entries").body, "\"Vault is locked\"");
  EXPECT_EQ(read_file(dir / "vault.json").size(), data_text.size());

  for (const std::string& secret : {kFirst, kSecond, kMaster}) {
    EXPECT_EQ(p.stdout_text().find(secret), std::string::npos);
    EXPECT_EQ(p.stderr_text().find(secret), std::string::npos);
  }
  EXPECT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
  EXPECT_EQ(p.wait_exit(), 0);
}
