// The three synchronous media commands through the command table: where media
// lives, a candidate folder's test and the return to the default layout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "media_fixture.h"
#include "media_storage/media_folders.h"

namespace quillon::media_storage::testing {
namespace {

using nlohmann::json;
using ::testing::IsEmpty;

// Every entry of a folder, by name.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(MediaTest, ACandidateFolderIsReportedInTheReplyNeverAsAnError) {
  const fs::path fresh = root_.path() / "new" / "media";
  const fs::path used = root_.path() / "used";
  put(used / "references" / "a.pdf", "12345");
  put(used / "references" / "b.pdf", "123");
  put(used / "references" / "thumbnails" / "a.jpg", "1234567");  // inside a subfolder: not counted
  put(used / "notes-images" / "x.zimg", "12");
  const fs::path locked = root_.path() / "locked";
  fs::create_directories(locked);
  auto env = std::make_shared<ReadOnlyFolderEnv>(locked);
  core::ScopedEnv scoped(env);

  struct Case {
    std::string path;
    std::string reply;
  } cases[] = {
      {"   ", R"({"writable":false,"error":"Path is empty","existingReferences":0,"existingNotesImages":0,"existingSizeBytes":0})"},
      {"", R"({"writable":false,"error":"Path is empty","existingReferences":0,"existingNotesImages":0,"existingSizeBytes":0})"},
      {locked.string(), R"({"writable":false,"error":"Create probe: Permission denied","existingReferences":0,"existingNotesImages":0,"existingSizeBytes":0})"},
      {(locked / "sub").string(), R"({"writable":false,"error":"Cannot create folder: Permission denied","existingReferences":0,"existingNotesImages":0,"existingSizeBytes":0})"},
      {"  " + fresh.string() + " ", R"({"writable":true,"existingReferences":0,"existingNotesImages":0,"existingSizeBytes":0})"},
      {used.string(), R"({"writable":true,"existingReferences":2,"existingNotesImages":1,"existingSizeBytes":10})"},
  };
  for (const auto& c : cases) {
    auto a = call("media_test_storage_path", {{"path", c.path}});
    EXPECT_TRUE(a.ok) << c.path;
    EXPECT_EQ(a.json, c.reply) << c.path;
  }
  EXPECT_TRUE(fs::is_directory(fresh));
  EXPECT_THAT(names_in(fresh), IsEmpty());  // the probe is gone
  EXPECT_EQ(names_in(used), (std::vector<std::string>{"notes-images", "references"}));
}

TEST_F(MediaTest, StorageInfoFollowsTheSettingsAndCountsOnlyTheFilesDirectlyInside) {
  const fs::path media = root_.path() / "media";
  const fs::path legacy = root_.path() / "legacy";
  put(media / "references" / "a.pdf", "1234");
  put(media / "references" / "b.pdf", "12");
  put(media / "references" / "thumbnails" / "a.jpg", "123456789");
  put(media / "notes-images" / "n.png", "1");
  put(legacy / "old.pdf", "123");
  const std::string data = data_dir().string();

  struct Case {
    const char* name;
    std::optional<std::string> media, legacy;
    json expected;
  } cases[] = {
      {"default", std::nullopt, std::nullopt,
       {{"rootPath", data}, {"isCustom", false}, {"defaultRoot", data},
        {"references", {{"path", data + "/papers"}, {"count", 0}, {"sizeBytes", 0}, {"reachable", true}}},
        {"notesImages", {{"path", data + "/notes_assets"}, {"count", 0}, {"sizeBytes", 0}, {"reachable", true}}},
        {"writable", true}, {"legacyLayout", false}}},
      {"blank media folder, older layout", std::string("  "), " " + legacy.string(),
       {{"rootPath", data}, {"isCustom", false}, {"defaultRoot", data},
        {"references", {{"path", legacy.string()}, {"count", 1}, {"sizeBytes", 3}, {"reachable", true}}},
        {"notesImages", {{"path", data + "/notes_assets"}, {"count", 0}, {"sizeBytes", 0}, {"reachable", true}}},
        {"writable", true}, {"legacyLayout", true}}},
      {"media folder", " " + media.string() + " ", legacy.string(),
       {{"rootPath", media.string()}, {"isCustom", true}, {"defaultRoot", data},
        {"references", {{"path", (media / "references").string()}, {"count", 2}, {"sizeBytes", 6}, {"reachable", true}}},
        {"notesImages", {{"path", (media / "notes-images").string()}, {"count", 1}, {"sizeBytes", 1}, {"reachable", true}}},
        {"writable", true}, {"legacyLayout", false}}},
  };
  for (const auto& c : cases) {
    set_media_paths(c.media, c.legacy);
    auto a = call("media_get_storage_info", json::object());
    ASSERT_TRUE(a.ok) << c.name << ": " << a.json;
    EXPECT_EQ(a.value(), c.expected) << c.name;
  }
  // The reply keeps its keys in the record's order.
  auto a = call("media_get_storage_info", json::object());
  EXPECT_TRUE(a.json.starts_with(R"({"rootPath":")")) << a.json;
  EXPECT_NE(a.json.find(R"(,"writable":true,"legacyLayout":false})"), std::string::npos) << a.json;

  core::ScopedEnv scoped(std::make_shared<ReadOnlyFolderEnv>(media));
  EXPECT_EQ(call("media_get_storage_info", json::object()).value()["writable"], false);
}

TEST_F(MediaTest, ClearingReturnsToTheDefaultLayoutAndKeepsEveryFile) {
  const fs::path media = root_.path() / "media";
  set_media_paths(media.string(), "/old/papers");
  const auto p = stored_paper("a");
  ASSERT_TRUE(fs::exists(*p.filePath));

  auto a = call("media_clear_storage_path", json::object());
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(a.json, "null");
  EXPECT_EQ(current_settings().mediaStoragePath, std::nullopt);
  EXPECT_EQ(current_settings().referencesStoragePath, std::nullopt);
  settings::settings_store_reset_for_testing();  // as the next start reads them
  EXPECT_EQ(current_settings().mediaStoragePath, std::nullopt);
  EXPECT_EQ(current_settings().referencesStoragePath, std::nullopt);
  EXPECT_TRUE(fs::exists(*p.filePath));
  EXPECT_EQ(references::references_storage_dir(), data_dir() / "papers");
}

TEST_F(MediaTest, EveryMediaCommandNeedsASignedInUser) {
  auth::auth_session_clear();
  for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
           {"media_get_storage_info", json::object()},
           {"media_test_storage_path", {{"path", "/tmp"}}},
           {"media_clear_storage_path", json::object()},
           {"media_migrate_storage", {{"targetPath", (root_.path() / "t").string()}, {"deleteOriginals", false}}}}) {
    auto a = call(name, args);
    EXPECT_FALSE(a.ok) << name;
    EXPECT_EQ(a.error(), "Not authenticated") << name;
  }
  EXPECT_FALSE(fs::exists(root_.path() / "t"));
}

}  // namespace
}  // namespace quillon::media_storage::testing
