#include <vector>

#include "settings/commands/madness_bindings.h"
#include "settings/commands/settings_commands.h"
#include "settings/commands/settings_reply.h"
#include "settings/commands/settings_update.h"
#include "settings/settings_read.h"
#include "settings/system_chords.h"
#include "settings/window_rules_migration.h"
#include "store_fixture.h"

namespace quillon::settings {
namespace {

using testing::StoreTest;

KeyboardLayer layer(std::string id, std::string name) {
  KeyboardLayer l;
  l.id = std::move(id);
  l.name = std::move(name);
  return l;
}

struct Emitted {
  std::vector<std::pair<std::string, nlohmann::json>> events;
  void install() {
    SettingsReactions r;
    r.emit_to_all = [this](std::string_view name, const nlohmann::json& p) { events.emplace_back(name, p); };
    settings_reactions_set(r);
  }
};

TEST_F(StoreTest, UpdateNeedsSignInAndKeepsMaskedSecrets) {
  auto s = *settings_current();
  s.localBridgeCaKey = "-----BEGIN KEY-----";
  s.absoluteFocusHardcorePasswordHash = std::string(64, 'a');
  ASSERT_TRUE(settings_commit(s));

  EXPECT_EQ(settings_update(s, false).error(), "Not authenticated");

  auto page = nlohmann::json::parse(settings_reply_json(*get_settings()));
  EXPECT_EQ(page["localBridgeCaKey"], "********");
  EXPECT_EQ(page["absoluteFocusHardcorePasswordHash"], "********");

  // The page sends the record back with the masks and one change.
  page["triggerDelay"] = 150;
  auto incoming = settings_from_payload(core::from_nlohmann(page));
  ASSERT_TRUE(incoming) << incoming.error();
  auto r = settings_update(*incoming, true);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(settings_current()->localBridgeCaKey, "-----BEGIN KEY-----");
  EXPECT_EQ(settings_current()->absoluteFocusHardcorePasswordHash, std::string(64, 'a'));
  EXPECT_EQ(read_json("settings.json")["localBridgeCaKey"], "-----BEGIN KEY-----") << "the file keeps the value";
  EXPECT_EQ(read_json("settings.json")["triggerDelay"], 150);
}

TEST_F(StoreTest, UpdateMovesTheListsToTheirStoresAndAnswersThem) {
  Emitted emitted;
  emitted.install();
  auto s = *settings_current();
  s.uiLanguage = "es-CL";
  s.powerUserNavEnabled = true;
  s.keyboardLayers.push_back(layer("L1", "Nav"));
  Chord hints;
  hints.id = "system:element-hints";
  hints.keys = {"a", "s"};
  Chord mine;
  mine.id = "c1";
  mine.keys = {"q", "w"};
  mine.action.kind = ChordAction::Kind::ActivateMadness;
  s.chords = {hints, mine};

  auto r = settings_update(s, true);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->elementHintsEnabled && r->windowPickerEnabled && r->mouseKeysEnabled && r->scrollKeysEnabled);
  ASSERT_EQ(r->keyboardLayers.size(), 1u);
  EXPECT_EQ(r->keyboardLayers[0].updatedAt, "2025-12-06T05:46:40+00:00");
  ASSERT_EQ(r->chords.size(), 2u) << "the user's chord and the power-user system chord";
  EXPECT_EQ(r->chords[0].id, "c1");
  EXPECT_EQ(r->chords[0].createdAt, "2025-12-06T05:46:40+00:00");
  EXPECT_EQ(r->chords[1].id, "system:power-user-nav");

  auto file = read_json("settings.json");
  EXPECT_TRUE(file["chords"].empty());
  EXPECT_TRUE(file["keyboardLayers"].empty());
  EXPECT_EQ(read_json("keyboard_layers.json")["layers"][0]["id"], "L1");
  ASSERT_EQ(emitted.events.size(), 1u);
  EXPECT_EQ(emitted.events[0].first, "language-changed");
  EXPECT_EQ(emitted.events[0].second, (nlohmann::json{{"uiLanguage", "es-CL"}}));

  // Sending the answer back changes no layer and emits nothing.
  auto layers_before = read("keyboard_layers.json");
  clock_->advance(std::chrono::seconds(30));
  auto again = settings_update(*r, true);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(read("keyboard_layers.json"), layers_before);
  EXPECT_EQ(again->chords[0].updatedAt, r->chords[0].updatedAt);
  EXPECT_EQ(emitted.events.size(), 1u);
}

TEST_F(StoreTest, MergeStampsOnlyChangedRecordsAndKeepsProtectedChords) {
  auto s = *settings_current();
  s.keyboardLayers = {layer("a", "A"), layer("b", "B")};
  Chord gestures;
  gestures.id = "system:mouse-gestures";
  gestures.keys = {"d", "f"};
  gestures.action.kind = ChordAction::Kind::ActivateMouseGestures;
  s.chords = {gestures};
  auto first = settings_update(s, true);
  ASSERT_TRUE(first);

  clock_->advance(std::chrono::seconds(60));
  auto next = *first;
  next.keyboardLayers[1].name = "B2";
  next.chords.clear();  // the page omitted the protected chord
  auto r = settings_update(next, true);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->keyboardLayers[0].updatedAt, "2025-12-06T05:46:40+00:00");
  EXPECT_EQ(r->keyboardLayers[1].updatedAt, "2025-12-06T05:47:40+00:00");
  ASSERT_EQ(r->chords.size(), 1u);
  EXPECT_EQ(r->chords[0].id, "system:mouse-gestures");
}

TEST(MadnessBindings, FormsConflictsAndDelimiters) {
  struct Case {
    const char* value;
    const char* error_start;  // nullptr: valid
  } cases[] = {
      {"ab", "Invalid binding for 'left': 'ab'"},
      {"shift:0", "Invalid Shift-layer binding for 'left': 'shift:0'"},
      {"space:;", "Invalid Shift-layer binding"},
      {"shift:1", "Invalid binding for 'left': 'shift:1'"},
      {"shift:a", nullptr},
      {"base:;", nullptr},
      {"  x  ", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto s = madness_binding_validate("left", std::string(c.value));
    if (!c.error_start)
      EXPECT_TRUE(s) << c.value << ": " << s.error();
    else
      EXPECT_TRUE(!s && s.error().starts_with(c.error_start)) << c.value;
  }

  std::vector<MadnessActionInfo> table = {{"left", false, "h"}, {"right", false, "l"}, {"up", true, "K"}};
  auto conflict = madness_bindings_check(table, {{"right", "h"}}, {});
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error(), "Madness binding conflict on 'h' in base layer: left, right");
  EXPECT_TRUE(madness_bindings_check(table, {{"right", "h"}, {"left", "j"}}, {}));
  EXPECT_TRUE(madness_bindings_check(table, {{"right", "shift:h"}}, {})) << "another layer is no conflict";
  EXPECT_TRUE(madness_bindings_check(table, {{"left", "h"}}, {{"left", "h"}})) << "one action counts once";

  EXPECT_EQ(madness_bindings_check({}, {{"delimiters", "w"}}, {}).error(),
            "The 'delimiters' key 'w' collides with the word text-object key 'w'");
  EXPECT_TRUE(madness_bindings_check({}, {{"delimiters", "W"}}, {}));
  EXPECT_TRUE(madness_bindings_check({}, {{"delimiters", ","}}, {}));
  EXPECT_FALSE(madness_bindings_check({}, {{"delimiters", "base:,"}}, {}));
}

TEST_F(StoreTest, GetSettingsMovesListsOnceIntoMissingFiles) {
  write("settings.json", R"({"empoweredAltProfiles": [{"id": "p1", "name": "One"}],
      "didivovuvDragTrigger": "all", "popupNoCaretPlacement": "mouse", "textEditorEnabled": false})");
  auto r = get_settings();
  ASSERT_TRUE(r);
  ASSERT_EQ(r->empoweredAltProfiles.size(), 1u);
  EXPECT_EQ(r->empoweredAltProfiles[0].updatedAt, "2025-12-06T05:46:40+00:00");
  EXPECT_EQ(read_json("empowered_alt_profiles.json")["profiles"][0]["id"], "p1");

  // With the file present the settings' list is not copied again.
  write("empowered_alt_profiles.json", R"({"profiles": []})");
  restart();
  EXPECT_TRUE(get_settings()->empoweredAltProfiles.empty());
}

TEST_F(StoreTest, IgnoredWindowCommands) {
  auto first = add_ignored_window("Doc", "com.app", std::nullopt);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->windowRules.size(), 1u);
  EXPECT_EQ(first->windowRules[0].policy.mode, "block_all");
  EXPECT_EQ(first->windowRules[0].matcher.matchType, "both");
  EXPECT_TRUE(first->windowRulesEnabled);

  clock_->advance(std::chrono::seconds(1));
  auto second = add_ignored_window("Doc", "com.app", std::nullopt);
  EXPECT_EQ(second->settingsUpdatedAt, first->settingsUpdatedAt) << "already blocking: nothing committed";

  // A rule in another mode for the same window becomes blocking, same id.
  auto s = *settings_current();
  s.windowRules[0].policy = {"only", {{"s1"}, {}, {"t"}}};
  ASSERT_TRUE(settings_commit(s));
  auto third = add_ignored_window("Doc", "com.app", std::nullopt);
  EXPECT_EQ(third->windowRules[0].id, first->windowRules[0].id);
  EXPECT_EQ(third->windowRules[0].policy, (WindowPolicy{"block_all", {}}));

  // Removing keeps rules of other modes.
  s = *settings_current();
  auto other = s.windowRules[0];
  other.id = "other";
  other.policy.mode = "except";
  s.windowRules.push_back(other);
  ASSERT_TRUE(settings_commit(s));
  auto removed = remove_ignored_window("Doc", "com.app", std::nullopt);
  ASSERT_EQ(removed->windowRules.size(), 1u);
  EXPECT_EQ(removed->windowRules[0].id, "other");
}

TEST_F(StoreTest, WindowChordsFlag) {
  auto before = *settings_current();
  auto unchanged = set_window_chords("T", "c", std::string("app"), true);
  ASSERT_TRUE(unchanged);
  EXPECT_TRUE(unchanged->windowRules.empty());
  EXPECT_FALSE(exists("settings.json")) << "nothing committed";

  auto off = set_window_chords("T", "c", std::string("app"), false);
  ASSERT_TRUE(off);
  ASSERT_EQ(off->windowRules.size(), 1u);
  EXPECT_FALSE(off->windowRules[0].chordsEnabled);
  EXPECT_TRUE(off->windowRules[0].empoweredMouseEnabled);
  EXPECT_EQ(off->windowRules[0].matcher.matchType, "exe_only");
  EXPECT_TRUE(off->windowRulesEnabled);
}

TEST_F(StoreTest, UiLanguageResolution) {
  auto locale = [](std::optional<std::string> l) { return [l] { return l; }; };
  EXPECT_EQ(*get_resolved_ui_language(locale("ES_es")), "es-CL");
  EXPECT_EQ(*get_resolved_ui_language(locale(std::nullopt)), "en");
  auto s = *settings_current();
  s.uiLanguage = "es";
  ASSERT_TRUE(settings_commit(s));
  EXPECT_EQ(*get_resolved_ui_language(locale("es")), "en");
}

TEST_F(StoreTest, WindowRulesMigrationRunsOnceAndNeverOnStandInDefaults) {
  // The window lists are kept per system: this machine's are in os_settings.json.
  write("settings.json", "{}");
  write("os_settings.json", R"({"items": [{"id": "macos", "updatedAt": "2025-01-01T00:00:00+00:00", "seeded": false,
      "values": {"ignoredWindows": [{"title": "A", "className": "c1"},
                                    {"title": "B", "className": "c2", "exeName": "b", "matchType": "exe_only"}]}}]})");
  window_rules_migrate_ignored();
  auto s = *settings_current();
  ASSERT_EQ(s.windowRules.size(), 2u);
  EXPECT_EQ(s.windowRules[1].id, "ignore-migrated-1");
  EXPECT_EQ(s.windowRules[1].matcher.matchType, "exe_only");
  EXPECT_EQ(s.windowRules[1].policy.mode, "block_all");
  EXPECT_TRUE(s.windowRulesEnabled && s.windowRulesMigrated);
  EXPECT_EQ(s.ignoredWindows.size(), 2u);
  EXPECT_EQ(read_json("os_settings.json")["items"][0]["values"]["windowRules"].size(), 2u);

  restart();
  write("settings.json", "{broken");
  window_rules_migrate_ignored();
  EXPECT_FALSE(exists("settings.json")) << "the stand-in defaults are not committed";
}

TEST_F(StoreTest, WindowRulesMigrationChangesRulesOnlyWithIgnoredWindowsToConvert) {
  // Start-up defers the migration when all it would do is mark the record.
  struct Case {
    const char* name;
    const char* settings;
    const char* values;  // this machine's OS-specific values
    bool changes;
  };
  const Case cases[] = {
      {"ignored windows, no rules", "{}", R"({"ignoredWindows": [{"title": "A", "className": "c1"}]})", true},
      {"no ignored windows", "{}", "{}", false},
      {"already migrated", R"({"windowRulesMigrated": true})",
       R"({"ignoredWindows": [{"title": "A", "className": "c1"}]})", false},
      {"rules already there", "{}",
       R"({"ignoredWindows": [{"title": "A", "className": "c1"}],
           "windowRules": [{"id": "r1", "matcher": {"title": "B"}, "policy": {"mode": "block_all"}}]})",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    write("settings.json", c.settings);
    write("os_settings.json", std::string(R"({"items": [{"id": "macos", "updatedAt": "2025-01-01T00:00:00+00:00",
        "seeded": false, "values": )") + c.values + "}]}");
    EXPECT_EQ(window_rules_migration_changes_rules(), c.changes);
    window_rules_migrate_ignored();
    EXPECT_TRUE(read_json("settings.json")["windowRulesMigrated"].get<bool>()) << "the record is marked either way";
    EXPECT_FALSE(window_rules_migration_changes_rules());
  }
}

TEST_F(StoreTest, CommitIfChangesTheRecordAsItStandsAndWritesOnlyWhenAsked) {
  auto s = *settings_current();
  s.triggerDelay = 150;
  ASSERT_TRUE(settings_commit(s));
  const auto before = read_json("settings.json");

  auto untouched = settings_commit_if([](Settings& r) {
    r.triggerDelay = 999;
    return false;
  });
  ASSERT_TRUE(untouched);
  EXPECT_FALSE(*untouched);
  EXPECT_EQ(read_json("settings.json"), before) << "nothing written when the change declines";
  EXPECT_EQ(settings_current()->triggerDelay, 150) << "nor published";

  auto committed = settings_commit_if([](Settings& r) {
    EXPECT_EQ(r.triggerDelay, 150) << "the change sees the last commit";
    r.uiLanguage = "es";
    return true;
  });
  ASSERT_TRUE(committed);
  EXPECT_TRUE(*committed);
  auto file = read_json("settings.json");
  EXPECT_EQ(file["uiLanguage"], "es");
  EXPECT_EQ(file["triggerDelay"], 150);
  EXPECT_EQ(settings_snapshot().value()->uiLanguage, "es");
}

TEST_F(StoreTest, SystemChordsAreBackfilledOnceAndHealed) {
  auto s = *settings_current();
  s.madnessModeEnabled = true;
  system_chords_sync(s);
  auto chords = chords_snapshot();
  ASSERT_EQ(chords.size(), 1u);
  EXPECT_EQ(chords[0].id, "system:madness-toggle");
  EXPECT_EQ(chords[0].keys, (std::vector<std::string>{"j", "k"}));
  EXPECT_EQ(chords[0].updatedAt, "2000-01-01T00:00:00+00:00");

  // The user's own keys stay.
  chords[0].keys = {"a", "b"};
  ASSERT_TRUE(chords_upsert(chords[0]));
  system_chords_sync(s);
  EXPECT_EQ(chords_snapshot()[0].keys, (std::vector<std::string>{"a", "b"}));

  write("chords.json", R"({"chords": [{"id": "system:mouse-gestures", "keys": ["d", "f"], "action": {"type": "later"}, "createdAt": "", "updatedAt": ""}]})");
  restart();
  s.mouseGesturesEnabled = true;
  system_chords_sync(s);
  auto healed = chords_snapshot();
  ASSERT_FALSE(healed.empty());
  EXPECT_EQ(healed[0].action.kind, ChordAction::Kind::ActivateMouseGestures);
}

TEST_F(StoreTest, AnUpdateThatSwitchesModalEditingOffEndsTheMode) {
  int exits = 0;
  SettingsReactions r;
  r.madness_exit = [&] { ++exits; };
  settings_reactions_set(r);
  auto s = *settings_current();
  s.madnessModeEnabled = true;
  ASSERT_TRUE(settings_update(s, true));
  EXPECT_EQ(exits, 0);
  s.madnessModeEnabled = false;
  ASSERT_TRUE(settings_update(s, true));
  EXPECT_EQ(exits, 1);
}

TEST_F(StoreTest, SwitchingPowerUserNavigationOffEndsItsModesMouseKeysFirst) {
  std::vector<std::string> ended;
  SettingsReactions r;
  r.mouse_keys_force_exit = [&] { ended.push_back("mouse keys"); };
  r.element_hints_force_exit = [&] { ended.push_back("element hints"); };
  r.window_picker_force_exit = [&] { ended.push_back("window picker"); };
  r.power_user_nav_force_exit = [&] { ended.push_back("power-user navigation"); };
  r.scroll_keys_force_exit = [&] { ended.push_back("scroll keys"); };
  settings_reactions_set(r);
  auto s = *settings_current();
  s.powerUserNavEnabled = true;
  ASSERT_TRUE(settings_update(s, true));
  EXPECT_TRUE(ended.empty());
  s.powerUserNavEnabled = false;
  ASSERT_TRUE(settings_update(s, true));
  EXPECT_EQ(ended, (std::vector<std::string>{"mouse keys", "element hints", "window picker", "power-user navigation",
                                             "scroll keys"}));
}

}  // namespace
}  // namespace quillon::settings
