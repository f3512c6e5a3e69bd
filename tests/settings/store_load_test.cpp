#include "settings/settings_read.h"
#include "settings/store/settings_load.h"
#include "settings/store/settings_store.h"
#include "store_fixture.h"

namespace quillon::settings {
namespace {

using testing::StoreTest;

TEST(ForcedKeyboardKlid, FromLayoutText) {
  struct Case {
    const char* layout;
    std::optional<std::string> want;
  } cases[] = {
      {"0x04090409", "00000409"},
      {"0x0x04090409", "00000409"},   // every leading "0x" goes
      {"0x0X04090409", "00000409"},   // then every leading "0X"
      {"0X0x04090409", std::nullopt}, // "0X" then "0x": the "x" is no digit
      {"+04090409", "00000409"},
      {"f0020409", std::nullopt},     // bits 16-31 at F000 or above
      {"409", std::nullopt},          // bits 16-31 zero
      {"0x0409zz", std::nullopt},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"123456789abcdef01", std::nullopt},  // more than 64 bits
  };
  for (const auto& c : cases) EXPECT_EQ(forced_keyboard_klid_from_layout(c.layout), c.want) << c.layout;
}

TEST_F(StoreTest, MigrationsByKeyPresenceAndValues) {
  struct Case {
    const char* name;
    const char* file;
    std::function<void(const Settings&)> check;
  } cases[] = {
      {"gesture backward_only, no drag key", R"({"didivovuvTriggerGesture": "backward_only", "didivovuvSmartEditorTrigger": "x"})",
       [](const Settings& s) {
         EXPECT_EQ(s.didivovuvDragTrigger, "backward");
         EXPECT_EQ(s.didivovuvSmartEditorTrigger, "whole_line");
       }},
      {"gesture compared by case", R"({"didivovuvTriggerGesture": "Backward_only"})",
       [](const Settings& s) { EXPECT_EQ(s.didivovuvDragTrigger, "all"); }},
      {"empowered_mouse_only", R"({"didivovuvTriggerGesture": "empowered_mouse_only"})",
       [](const Settings& s) { EXPECT_EQ(s.didivovuvDragTrigger, "none"); }},
      {"null drag key is present", R"({"didivovuvTriggerGesture": "forward_only", "didivovuvDragTrigger": "all", "didivovuvSmartEditorTrigger": "x"})",
       [](const Settings& s) {
         EXPECT_EQ(s.didivovuvDragTrigger, "all");
         EXPECT_EQ(s.didivovuvSmartEditorTrigger, "x");
       }},
      {"require caret gives hide", R"({"popupRequireCaret": true})",
       [](const Settings& s) { EXPECT_EQ(s.popupNoCaretPlacement, "hide"); }},
      {"capture from grab, editor from prettify", R"({"empoweredPrettifyGrabShortcut": "Cmd+G", "empoweredPrettifyEnabled": true, "grammarifyEnabled": false})",
       [](const Settings& s) {
         EXPECT_EQ(s.empoweredPrettifyCaptureShortcut, "Cmd+G");
         EXPECT_TRUE(s.textEditorEnabled);
         EXPECT_FALSE(s.textEditorGrammar);
         EXPECT_EQ(s.textEditorShortcut, "Cmd+G");
       }},
      {"editor from grammarify", R"({"grammarifyEnabled": true, "grammarifyShortcut": "Cmd+R"})",
       [](const Settings& s) {
         EXPECT_TRUE(s.textEditorEnabled);
         EXPECT_FALSE(s.textEditorConsistency);
         EXPECT_TRUE(s.textEditorGrammar);
         EXPECT_EQ(s.textEditorShortcut, "Cmd+R");
       }},
      {"supercharged only makes a Default profile", R"({"empoweredAltSuperchargedMappings": {"k": "K"}})",
       [](const Settings& s) {
         ASSERT_EQ(s.empoweredAltProfiles.size(), 1u);
         const auto& p = s.empoweredAltProfiles[0];
         EXPECT_EQ(p.name, "Default");
         EXPECT_TRUE(p.mappings.empty());
         EXPECT_EQ(p.superchargedMappings.at("k"), "K");
         EXPECT_EQ(p.updatedAt, "2025-12-06T05:46:40+00:00");
         EXPECT_EQ(p.id.size(), 36u);
         EXPECT_EQ(p.id[14], '4');
         EXPECT_TRUE(s.empoweredAltSuperchargedMappings.empty());
       }},
      {"existing profiles keep the old maps", R"({"empoweredAltMappings": {"a": "b"}, "empoweredAltProfiles": [{"id": "p", "name": "Mine"}]})",
       [](const Settings& s) {
         EXPECT_EQ(s.empoweredAltProfiles.size(), 1u);
         EXPECT_EQ(s.empoweredAltMappings.at("a"), "b");
       }},
      {"klid from layout", R"({"forcedKeyboardLayout": "0x04090409"})",
       [](const Settings& s) { EXPECT_EQ(s.forcedKeyboardKlid, "00000409"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    std::filesystem::remove(file("os_settings.json"));
    write("settings.json", c.file);
    auto loaded = settings_load();
    ASSERT_TRUE(loaded) << loaded.error();
    c.check(*loaded);
    // The migrated record was saved: the next start loads the same values.
    restart();
    auto again = settings_load();
    ASSERT_TRUE(again) << again.error();
    c.check(*again);
  }
}

TEST_F(StoreTest, ArrayFormHasNoKeysSoKeyMigrationsRun) {
  write("settings.json", R"([])");
  auto s = settings_load();
  ASSERT_TRUE(s) << s.error();
  auto saved = nlohmann::json::parse(read("settings.json"));
  EXPECT_TRUE(saved.contains("didivovuvDragTrigger"));
  EXPECT_TRUE(saved.contains("popupNoCaretPlacement"));
  EXPECT_TRUE(saved.contains("textEditorEnabled"));
}

TEST_F(StoreTest, ThreeFlagsAreOffAfterLoadWithoutRewritingTheFile) {
  write("settings.json", R"({"rememberEnabled": true, "didivovuvDragTrigger": "all", "popupNoCaretPlacement": "mouse", "textEditorEnabled": false})");
  (void)settings_load();  // first load seeds os_settings.json only
  auto before = read("settings.json");
  auto s = settings_load();
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->rememberEnabled);
  EXPECT_EQ(read("settings.json"), before);
}

TEST_F(StoreTest, LegacySnippetsFileSuppliesTheSettings) {
  write("snippets.json", R"({"snippets": [], "settings": {"triggerDelay": 250, "rememberEnabled": true}})");
  auto s = settings_load();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->triggerDelay, 250u);
  EXPECT_FALSE(s->rememberEnabled);
  ASSERT_TRUE(exists("settings.json"));
  EXPECT_EQ(settings_from_json_bytes(read("settings.json"))->triggerDelay, 250u);
}

TEST_F(StoreTest, LegacySnippetsFileWithoutSettingsGivesDefaultsAndWritesNothing) {
  write("snippets.json", R"({"snippets": []})");
  auto s = settings_load();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->triggerDelay, 100u);
  EXPECT_FALSE(exists("settings.json"));
}

}  // namespace
}  // namespace quillon::settings
