#include "settings/os_specific_keys.h"
#include "settings/settings_read.h"
#include "settings/store/os_settings_store.h"
#include "settings/store/settings_load.h"
#include "settings/store/settings_store.h"
#include "store_fixture.h"

namespace quillon::settings {
namespace {

using testing::StoreTest;

TEST(OsShortcutNormalize, CtrlBecomesCmdUnlessACmdPartIsThere) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"Ctrl+F5", "Cmd+F5"},
      {"Ctrl+Alt+S", "Cmd+Alt+S"},
      {"control+x", "Cmd+x"},
      {"CONTROL", "Cmd"},
      {"Alt+Shift+S", "Alt+Shift+S"},
      {"Ctrl+Cmd+K", "Ctrl+Cmd+K"},
      {"Super+Ctrl+K", "Super+Ctrl+K"},
      {" Ctrl +K", " Ctrl +K"},  // no trimming
      {"Ctrl++", "Cmd++"},       // empty parts are kept
  };
  for (const auto& c : cases) EXPECT_EQ(os_shortcut_normalize(c.in), c.want) << c.in;
}

TEST_F(StoreTest, FirstLoadSeedsTheMacosItemFromTheWindowsView) {
  write("settings.json", R"({
    "duroZivevoShortcut": "Ctrl+F5", "createSnippetShortcut": "Alt+Shift+S",
    "autoStart": true, "mediaStoragePath": "C:\\media", "pasteMethod": "ctrl_v",
    "windowRules": [{"id": "w", "matcher": {"title": "T"}}],
    "didivovuvDragTrigger": "all", "popupNoCaretPlacement": "mouse", "textEditorEnabled": false})");
  auto s = settings_current();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->duroZivevoShortcut, "Cmd+F5");
  EXPECT_EQ(s->createSnippetShortcut, "Alt+Shift+S");
  EXPECT_FALSE(s->autoStart);
  EXPECT_TRUE(s->windowRules.empty());
  EXPECT_EQ(s->mediaStoragePath, std::nullopt);
  EXPECT_EQ(s->pasteMethod, "ctrl_v");

  auto os = read_json("os_settings.json");
  ASSERT_EQ(os["items"].size(), 1u);
  const auto& item = os["items"][0];
  EXPECT_EQ(item["id"], "macos");
  EXPECT_EQ(item["updatedAt"], "2000-01-01T00:00:00+00:00");
  EXPECT_EQ(item["seeded"], true);
  EXPECT_EQ(item["values"].size(), OS_SPECIFIC_KEYS.size());
  EXPECT_EQ(item["values"]["duroZivevoShortcut"], "Cmd+F5");
  EXPECT_TRUE(item["values"]["mediaStoragePath"].is_null());

  // A second load with the same settings.json writes os_settings.json no more.
  auto before = read("os_settings.json");
  clock_->advance(std::chrono::seconds(3));
  restart();
  ASSERT_TRUE(settings_current());
  EXPECT_EQ(read("os_settings.json"), before);
}

TEST_F(StoreTest, CommitSplitsTheFortyKeysOffIntoTheMacosItem) {
  write("settings.json", R"({"duroZivevoShortcut": "Ctrl+F5", "triggerDelay": 120})");
  auto s = *settings_current();
  auto os_before = read("os_settings.json");

  // A commit that changes none of the forty keys leaves os_settings.json alone.
  s.triggerDelay = 130;
  ASSERT_TRUE(settings_commit(s));
  EXPECT_EQ(read("os_settings.json"), os_before);

  clock_->advance(std::chrono::seconds(10));
  s = *settings_current();
  s.duroZivevoShortcut = "Cmd+F6";
  s.autoStart = true;
  ASSERT_TRUE(settings_commit(s));

  auto item = read_json("os_settings.json")["items"][0];
  EXPECT_EQ(item["seeded"], false);
  EXPECT_EQ(item["updatedAt"], "2025-12-06T05:46:50+00:00");
  EXPECT_EQ(item["values"]["duroZivevoShortcut"], "Cmd+F6");
  EXPECT_EQ(item["values"]["autoStart"], true);

  auto file = read_json("settings.json");
  EXPECT_EQ(file["duroZivevoShortcut"], "Ctrl+F5") << "settings.json keeps the other system's value";
  EXPECT_EQ(file["autoStart"], false);
  EXPECT_EQ(file["triggerDelay"], 130);

  // The next start lays this system's values over settings.json's, and a
  // user-owned item is not re-seeded when settings.json changes.
  file["duroZivevoShortcut"] = "Ctrl+F9";
  write("settings.json", file.dump(2));
  restart();
  auto again = *settings_current();
  EXPECT_EQ(again.duroZivevoShortcut, "Cmd+F6");
  EXPECT_TRUE(again.autoStart);
}

TEST_F(StoreTest, SeededItemIsReseededWhenSettingsJsonChanges) {
  write("settings.json", R"({"duroZivevoShortcut": "Ctrl+F5"})");
  ASSERT_TRUE(settings_current());
  write("settings.json", R"({"duroZivevoShortcut": "Ctrl+F7"})");
  restart();
  EXPECT_EQ(settings_current()->duroZivevoShortcut, "Cmd+F7");
  auto item = read_json("os_settings.json")["items"][0];
  EXPECT_EQ(item["seeded"], true);
  EXPECT_EQ(item["values"]["duroZivevoShortcut"], "Cmd+F7");
}

TEST_F(StoreTest, ItemValueOfTheWrongTypeSkipsTheWholeOverlay) {
  write("settings.json", R"({"duroZivevoShortcut": "Ctrl+F5", "autoStart": true})");
  write("os_settings.json", R"({"items": [
      {"id": "macos", "updatedAt": "2025-01-01T00:00:00+00:00", "seeded": false,
       "values": {"autoStart": "yes", "duroZivevoShortcut": "Cmd+X"}},
      {"id": "macos", "updatedAt": "x", "values": {"duroZivevoShortcut": "Cmd+Y"}}]})");
  auto s = *settings_current();
  EXPECT_EQ(s.duroZivevoShortcut, "Ctrl+F5");
  EXPECT_TRUE(s.autoStart);
}

TEST_F(StoreTest, OtherSystemsItemsAndOwnerPassThrough) {
  write("os_settings.json", R"({"items": [{"id": "windows", "updatedAt": "u", "values": {"a": 1}, "seeded": false}], "ownerId": "user-1"})");
  auto s = *settings_current();
  s.pasteMethod = "type";
  ASSERT_TRUE(settings_commit(s));
  auto os = read_json("os_settings.json");
  EXPECT_EQ(os["ownerId"], "user-1");
  ASSERT_EQ(os["items"].size(), 2u);
  EXPECT_EQ(os["items"][0]["id"], "windows");
  EXPECT_EQ(os["items"][1]["values"]["pasteMethod"], "type");
}

TEST_F(StoreTest, FailedOsSettingsWriteIsReportedAndRetriedAtTheNextSave) {
  auto s = *settings_current();
  std::filesystem::remove(file("os_settings.json"));
  std::filesystem::create_directories(file("os_settings.json") / "blocker");
  s.pasteMethod = "type";
  auto r = settings_commit(s);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Save error: os_settings.json: ")) << r.error();
  EXPECT_EQ(read_json("settings.json")["triggerDelay"], 100) << "settings.json is still written";

  std::filesystem::remove_all(file("os_settings.json"));
  ASSERT_TRUE(settings_commit(*settings_current()));  // no change to the forty keys
  EXPECT_EQ(read_json("os_settings.json")["items"][0]["values"]["pasteMethod"], "type");
}

}  // namespace
}  // namespace quillon::settings

namespace quillon::settings {
namespace {

using testing::StoreTest;

TEST_F(StoreTest, ReloadsAfterASyncDownloadTakeTheNewFiles) {
  write("settings.json", R"({"triggerDelay": 111})");
  ASSERT_EQ(settings_current()->triggerDelay, 111u);

  // A sync pass downloaded both files.
  write("os_settings.json", R"({"items": [{"id": "macos", "updatedAt": "2025-12-01T00:00:00+00:00",
      "seeded": false, "values": {"pasteMethod": "type"}}], "ownerId": "u"})");
  write("settings.json", R"({"triggerDelay": 222, "didivovuvDragTrigger": "all",
      "popupNoCaretPlacement": "mouse", "textEditorEnabled": false})");
  ASSERT_TRUE(os_settings_reload());
  ASSERT_TRUE(settings_reload());
  auto s = *settings_current();
  EXPECT_EQ(s.triggerDelay, 222u);
  EXPECT_EQ(s.pasteMethod, "type");
  EXPECT_EQ((*settings_snapshot())->pasteMethod, "type");

  write("os_settings.json", "not json");
  auto bad = os_settings_reload();
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Failed to reload os settings: ")) << bad.error();
  EXPECT_EQ(os_settings_store_copy().ownerId, "u") << "the store is unchanged";
  EXPECT_EQ(files_starting("os_settings.json.invalid-").size(), 1u);
}

}  // namespace
}  // namespace quillon::settings
