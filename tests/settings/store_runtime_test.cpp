#include "settings/commands/settings_update.h"
#include "settings/runtime/activation_state.h"
#include "settings/runtime/settings_reactions.h"
#include "settings/runtime/settings_apply.h"
#include "store_fixture.h"

namespace quillon::settings {
namespace {

using testing::StoreTest;

TEST_F(StoreTest, ApplyRuntimeSetsTheFlagsAndHandsTheSwitchItsValue) {
  std::vector<bool> followed;
  std::vector<std::string> enforced;
  SettingsReactions r;
  r.expansion_switch_follow = [&](bool d) { followed.push_back(d); };
  r.keyboard_layout_enforcer_start = [&](const Settings& s) { enforced.push_back(s.forcedKeyboardKlid); };
  settings_reactions_set(r);

  Settings s;
  s.didivovuvEnabled = true;
  s.disableNearScreenEdges = true;
  settings_apply_runtime(s);
  EXPECT_TRUE(hotswap_flag().load());
  EXPECT_TRUE(near_screen_edges_flag().load());
  s.expansionDisabled = true;
  s.forcedKeyboardKlid = "409";
  settings_apply_runtime(s);
  EXPECT_EQ(followed, (std::vector<bool>{false, true}));
  EXPECT_EQ(enforced, (std::vector<std::string>{"", "409"}));
  hotswap_flag().store(false);
  near_screen_edges_flag().store(false);
}

// A sync download of the older record lands while a save is on its way to
// its commit (here: from the madness-exit reaction, which the update calls
// before it commits). The runtime must end on the saved record, not on the
// download's re-apply.
TEST_F(StoreTest, ASyncReloadDuringAnUpdateLeavesTheRuntimeOnTheSavedRecord) {
  auto before = *settings_current();
  before.musicalNotesEnabled = false;
  ASSERT_TRUE(settings_commit(before));
  const std::string older_file = read("settings.json");

  std::vector<bool> notes;
  bool synced = false;
  SettingsReactions r;
  r.typing_notes_apply = [&](bool on, uint32_t) { notes.push_back(on); };
  r.madness_exit = [&] {
    if (std::exchange(synced, true)) return;
    // What a sync pass does with a download: replace the file and reload it
    // under the commit hold, then apply the reloaded record.
    auto hold = settings_commit_hold();
    write("settings.json", older_file);
    ASSERT_TRUE(settings_reload());
    hold.reset();
    settings_apply_after_sync();
  };
  settings_reactions_set(r);

  auto incoming = *settings_current();
  incoming.madnessModeEnabled = false;
  incoming.musicalNotesEnabled = true;
  incoming.musicalNotesVolume = 100;
  ASSERT_TRUE(settings_update(incoming, true));
  ASSERT_TRUE(synced);
  EXPECT_TRUE(settings_current()->musicalNotesEnabled);
  ASSERT_FALSE(notes.empty());
  EXPECT_TRUE(notes.back()) << "the runtime was left on the older record";
}

TEST(TypingNotesGains, VolumeInPercent) {
  EXPECT_EQ(typing_notes_gains(50), (std::pair<float, float>{0.5f, 0.025f}));
  EXPECT_EQ(typing_notes_gains(0), (std::pair<float, float>{0.0f, 0.0f}));
}

TEST(ActivationState, InitialValuesLimitsAndSkin) {
  EXPECT_EQ(radial_skin_state_read(), "default");
  EXPECT_EQ(radial_trigger_mode_state_read(), "hold");
  EXPECT_EQ(mouse_menu_trigger_mode_state_read(), "hold");
  EXPECT_EQ(mouse_keys_config_state_read(), MouseKeysConfig{});

  for (const char* skin : {"Pixel", "", "retro"}) EXPECT_EQ(radial_skin_from_setting(skin), "default") << skin;
  EXPECT_EQ(radial_skin_from_setting("pixel"), "pixel");

  Settings s;
  s.mouseKeysRows = 0;
  s.mouseKeysCols = 40;
  s.mouseKeysDepth = 7;
  s.mouseKeysAction = "move";
  auto cfg = mouse_keys_config_from_settings(s);
  EXPECT_EQ(cfg, (MouseKeysConfig{"move", 1, 26, 3, false}));
  mouse_keys_config_state_replace(cfg);
  EXPECT_EQ(mouse_keys_config_state_read(), cfg);
  mouse_keys_config_state_replace(MouseKeysConfig{});
}

}  // namespace
}  // namespace quillon::settings
