#include "settings/settings_read.h"
#include "settings/store/settings_store.h"
#include "store_fixture.h"

namespace quillon::settings {
namespace {

using testing::StoreTest;

TEST_F(StoreTest, CorruptSettingsSurviveAStartAndACommitAsARenamedCopy) {
  const std::string corrupt = R"({"triggerDelay": 250, "maxSuggestions": )";
  write("settings.json", corrupt);
  write("os_settings.json", R"({"items": [{"id": "macos", "updatedAt": "2025-01-01T00:00:00+00:00",
      "seeded": false, "values": {"pasteMethod": "type"}}]})");
  const auto os_before = read("os_settings.json");

  auto s = settings_current();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->triggerDelay, 100u) << "defaults in memory";
  EXPECT_EQ(s->pasteMethod, "type") << "this system's own values still apply";
  EXPECT_TRUE(settings_from_failed_read());
  EXPECT_FALSE(exists("settings.json")) << "nothing written in its place";
  EXPECT_EQ(read("os_settings.json"), os_before) << "no seeding from the stand-in defaults";
  auto aside = files_starting("settings.json.invalid-20251206T054640Z");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(quillon::testing::read_file(aside[0]), corrupt);

  // The statistics never write the stand-in record.
  ASSERT_TRUE(settings_update_statistics([](Settings& c) { c.maxSuggestions = 3; }));
  EXPECT_FALSE(exists("settings.json"));

  auto edit = *settings_current();
  edit.triggerDelay = 300;
  ASSERT_TRUE(settings_commit(edit));
  EXPECT_FALSE(settings_from_failed_read());
  EXPECT_EQ(settings_from_json_bytes(read("settings.json"))->triggerDelay, 300u);
  EXPECT_EQ(quillon::testing::read_file(aside[0]), corrupt);
}

TEST_F(StoreTest, CorruptOsSettingsIsSetAsideAndRewrittenOnlyAtTheNextCommit) {
  // (keys present, so no migration saves during the load)
  write("settings.json", R"({"duroZivevoShortcut": "Ctrl+F5", "didivovuvDragTrigger": "all",
      "popupNoCaretPlacement": "mouse", "textEditorEnabled": false})");
  write("os_settings.json", "[1, 2");
  auto s = settings_current();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->duroZivevoShortcut, "Cmd+F5") << "seeded in memory";
  EXPECT_FALSE(exists("os_settings.json"));
  ASSERT_EQ(files_starting("os_settings.json.invalid-").size(), 1u);

  ASSERT_TRUE(settings_commit(*s));
  auto item = read_json("os_settings.json")["items"][0];
  EXPECT_EQ(item["values"]["duroZivevoShortcut"], "Cmd+F5");
}

TEST_F(StoreTest, EmptySettingsFileFailsTheLoadAndKeepsItsBytes) {
  write("settings.json", "");
  EXPECT_EQ(settings_current()->triggerDelay, 100u);
  auto aside = files_starting("settings.json.invalid-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(quillon::testing::read_file(aside[0]), "");
}

}  // namespace
}  // namespace quillon::settings
