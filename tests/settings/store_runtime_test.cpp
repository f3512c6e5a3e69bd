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
