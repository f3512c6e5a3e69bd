#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/data_folder.h"
#include "lib/legacy_migration.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::lib {
namespace {

using ::testing::HasSubstr;
using json = nlohmann::json;
using quillon::testing::read_file;
using quillon::testing::TempDir;
using quillon::testing::write_file;
namespace fs = std::filesystem;

class MigrationTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(data()); }
  fs::path data() { return app::app_data_dir(); }
  void put(const fs::path& p, const json& j) {
    fs::create_directories(p.parent_path());
    write_file(p, j.dump());
  }
  json get(const fs::path& p) { return json::parse(read_file(p)); }
  void profile_file(const std::string& id, const char* name, const json& j) { put(data() / "profiles" / id / name, j); }
  static json snippet(const char* id, const char* updated, const char* text) {
    return {{"id", id}, {"updatedAt", updated}, {"text", text}, {"folderId", "f1"}};
  }
  json entries_by_id(const json& doc, const char* key) {
    json out = json::object();
    for (const auto& e : doc[key]) out[e["id"].get<std::string>()] = e;
    return out;
  }
  core::Result<MigrationReport> migrate(std::string* err = nullptr) {
    quillon::testing::ConsoleCapture console;
    auto r = profiles_migrate_to_single_user();
    std::string e = console.err();
    if (err) *err = e;
    return r;
  }

  TempDir root_;
  quillon::testing::TestDataRoot env_{root_.path()};
};

TEST_F(MigrationTest, MergesProfilesIntoExistingRootFilesAndKeepsTheOldLayoutAside) {
  put(data() / "profiles.json", {{"profiles", {"a", "b", "gone", "../escape"}}, {"currentProfile", "b"}});
  // The data folder already has a snippet and a folder of its own.
  put(data() / "snippets.json", {{"snippets", {snippet("root", "2020", "mine")}},
                                 {"settings", {{"notesEnabled", true}}},
                                 {"folders", {{{"id", "f1"}}}}});
  profile_file("a", "snippets.json", {{"snippets", {snippet("s1", "2021-01-01", "a-old"), snippet("s2", "2022", "a-same")}},
                                      {"settings", {{"chordsEnabled", true}}}, {"ownerId", nullptr}});
  profile_file("b", "snippets.json", {{"snippets", {snippet("s1", "2021-06-01", "b-new"), snippet("s2", "2022", "b-same"),
                                                    snippet("root", "2019", "older")}},
                                      {"settings", json::object()}, {"ownerId", "user-b"}});
  profile_file("a", "genius_snippets.json", {{"snippets", {snippet("g1", "1", "g")}}, {"folders", json::array()}});
  profile_file("b", "unprotected_passwords.json", {{"passwords", {snippet("p1", "1", "p")}}});
  profile_file("b", "templates.json", {{"templates", {snippet("t1", "1", "t"), snippet("t2", "1", "t")}}});
  profile_file("b", "vault_config.json", {{"v", 1}});
  profile_file("b", "vault.json", {{"entries", 2}});
  profile_file("a", "vault_config.json", {{"v", "a"}});
  profile_file("a", "tombstones.json", {{"tombstones", {"x1", "x2"}}});
  profile_file("b", "tombstones.json", {{"tombstones", {"x2", "x3"}}});
  put(data() / "tombstones.json", {{"tombstones", {{{"id", "x1"}, {"deletedAt", "2020"}}}}});
  write_file(data() / "sync_cache.json", "{}");
  fs::create_directories(root_ / "escape");
  write_file(root_ / "escape" / "snippets.json", "not json");  // never read: the id is refused

  ASSERT_TRUE(profiles_migration_needed());
  std::string err;
  auto r = migrate(&err);
  ASSERT_TRUE(r.ok()) << r.error() << err;
  EXPECT_EQ(r->profiles, (std::vector<std::string>{"a", "b", "gone", "../escape"}));
  EXPECT_EQ(r->total_snippets, 3u);
  EXPECT_EQ(r->total_genius, 1u);
  EXPECT_EQ(r->total_passwords, 1u);
  EXPECT_EQ(r->total_templates, 2u);
  EXPECT_TRUE(r->vault_migrated);

  json snippets = get(data() / "snippets.json");
  json by_id = entries_by_id(snippets, "snippets");
  EXPECT_EQ(by_id["s1"]["text"], "b-new");     // greater updatedAt
  EXPECT_EQ(by_id["s2"]["text"], "a-same");    // equal: the profile listed first
  EXPECT_EQ(by_id["root"]["text"], "mine");    // the root's own entry stays
  EXPECT_EQ(by_id["s1"]["folderId"], "f1");
  EXPECT_EQ(snippets["folders"], json::array({{{"id", "f1"}}}));  // the root's folders stay
  EXPECT_EQ(snippets["settings"]["notesEnabled"], true);          // the root's settings stand
  for (const char* f : {"snippets.json", "genius_snippets.json", "unprotected_passwords.json", "templates.json"})
    EXPECT_EQ(get(data() / f)["ownerId"], "user-b") << f;

  EXPECT_EQ(get(data() / "vault_config.json"), (json{{"v", 1}}));
  EXPECT_EQ(get(data() / "vault.json"), (json{{"entries", 2}}));
  json tomb = get(data() / "tombstones.json")["tombstones"];
  ASSERT_EQ(tomb.size(), 3u);
  EXPECT_EQ(tomb[0], (json{{"id", "x1"}, {"deletedAt", "2020"}}));
  EXPECT_THAT(tomb.dump(), HasSubstr("\"x2\""));
  EXPECT_THAT(tomb.dump(), HasSubstr("\"x3\""));

  EXPECT_FALSE(fs::exists(data() / "profiles"));
  EXPECT_FALSE(fs::exists(data() / "profiles.json"));
  EXPECT_FALSE(fs::exists(data() / "sync_cache.json"));
  bool dir_aside = false, json_aside = false;
  for (auto& e : fs::directory_iterator(data())) {
    std::string n = e.path().filename().string();
    if (n.starts_with("profiles.migrated-")) dir_aside = fs::exists(e.path() / "a" / "snippets.json");
    if (n.starts_with("profiles.json.migrated-")) json_aside = true;
  }
  EXPECT_TRUE(dir_aside);
  EXPECT_TRUE(json_aside);
  EXPECT_FALSE(profiles_migration_needed());

  EXPECT_THAT(err, HasSubstr("[Migration] Found 4 profiles to migrate: [\"a\", \"b\", \"gone\", \"../escape\"]\n"));
  EXPECT_THAT(err, HasSubstr("[Migration] Current profile: Some(\"b\")\n"));
  EXPECT_THAT(err, HasSubstr("[Migration] Profile directory not found: \"" + (data() / "profiles" / "gone").string() + "\", skipping\n"));
  EXPECT_THAT(err, HasSubstr("[Migration] Refusing profile id \"../escape\": not a plain folder name, skipping\n"));
  EXPECT_THAT(err, HasSubstr("[Migration] Migrated vault from profile: b\n"));
  EXPECT_THAT(err, HasSubstr("[Migration] Vault migrated: true\n"));
}

TEST_F(MigrationTest, AFileThatFailsToParseStopsBeforeAnythingIsWrittenOrMoved) {
  put(data() / "profiles.json", {{"profiles", {"a", "b"}}});
  profile_file("a", "snippets.json", {{"snippets", {snippet("s1", "1", "x")}}, {"settings", json::object()}});
  fs::create_directories(data() / "profiles" / "b");
  write_file(data() / "profiles" / "b" / "templates.json", "{broken");
  auto r = migrate();
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.error(), HasSubstr("Failed to parse " + (data() / "profiles" / "b" / "templates.json").string()));
  EXPECT_FALSE(fs::exists(data() / "snippets.json"));
  EXPECT_TRUE(fs::exists(data() / "profiles" / "a" / "snippets.json"));
  EXPECT_TRUE(fs::exists(data() / "profiles.json"));

  // A root file that cannot be read is not written over either.
  write_file(data() / "profiles" / "b" / "templates.json", R"({"templates": []})");
  write_file(data() / "genius_snippets.json", "[1, 2");
  r = migrate();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(read_file(data() / "genius_snippets.json"), "[1, 2");
  EXPECT_FALSE(fs::exists(data() / "snippets.json"));
}

TEST_F(MigrationTest, DefaultsWithoutSnippetsVaultOrTombstones) {
  put(data() / "profiles.json", {{"profiles", {"a"}}, {"currentProfile", nullptr}});
  profile_file("a", "vault_config.json", {{"v", 1}});
  profile_file("a", "templates.json", {{"templates", json::array()}});
  write_file(data() / "tombstones.json", "{\"tombstones\": [\"keep\"]}");
  std::string err;
  auto r = migrate(&err);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->vault_migrated);
  EXPECT_FALSE(fs::exists(data() / "vault_config.json"));
  json snippets = get(data() / "snippets.json");
  EXPECT_EQ(snippets["snippets"], json::array());
  EXPECT_TRUE(snippets["ownerId"].is_null());
  EXPECT_TRUE(snippets["settings"].is_object());
  EXPECT_EQ(read_file(data() / "tombstones.json"), "{\"tombstones\": [\"keep\"]}");
  EXPECT_THAT(err, HasSubstr("[Migration] Current profile: None\n"));
  EXPECT_THAT(err, HasSubstr("[Migration] No vault to migrate (current profile has no vault)\n"));
  EXPECT_THAT(err, ::testing::Not(HasSubstr("Cleared sync cache")));
}

TEST_F(MigrationTest, AnExistingRootVaultIsKept) {
  put(data() / "profiles.json", {{"profiles", {"a"}}, {"currentProfile", "a"}});
  profile_file("a", "vault_config.json", {{"v", "profile"}});
  put(data() / "vault_config.json", {{"v", "root"}});
  auto r = migrate();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->vault_migrated);
  EXPECT_EQ(get(data() / "vault_config.json"), (json{{"v", "root"}}));
}

TEST_F(MigrationTest, ProfilesJsonErrors) {
  EXPECT_EQ(migrate().error(), "No profiles.json found");
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"{\"profiles\": []}", "No profiles to migrate"},
      {"{\"currentProfile\": \"a\"}", "Failed to parse profiles.json: missing field `profiles`"},
      {"not json", "Failed to parse profiles.json: "},
  };
  for (const auto& c : cases) {
    write_file(data() / "profiles.json", c.text);
    EXPECT_FALSE(profiles_migration_needed()) << c.text;
    auto r = migrate();
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.error(), ::testing::StartsWith(c.error)) << c.text;
  }
}

}  // namespace
}  // namespace quillon::lib
