// Key layers beside the inverter: Space held inside an active layer mirrors
// keys into the layer (or taps the mirror), a layer that maps "SPACE" keeps
// Space for itself; and the cardinal path, which hands a layer's digit to a
// modal mode.
#include "inverter_fixture.h"

namespace halfqwerty_testing {
namespace {

using Handed = std::vector<std::pair<Key, std::optional<std::string>>>;

class LayersBesideTheInverter : public InverterTest {
 protected:
  void SetUp() override {
    InverterTest::SetUp();
    settings::keyboard_layers_store_reset_for_testing();
    change_settings([](settings::Settings& s) { s.keyboardLayersEnabled = true; });
  }
  void TearDown() override {
    InverterTest::TearDown();
    settings::keyboard_layers_store_reset_for_testing();
  }
  // A layer entered at once by its shortcut key F8.
  void shortcut_layer(settings::KeyMap mappings) {
    auto l = layer("l1", "F9", std::move(mappings));
    l.shortcutTriggerKey = "F8";
    l.playSound = false;
    set_layers({l});
  }
};

TEST_F(LayersBesideTheInverter, SpaceHeldInALayerMirrorsKeysIntoTheLayer) {
  shortcut_layer({{"J", "hello"}});
  EXPECT_TRUE(press(Key::F8));
  ASSERT_EQ(key_layers_state().active_id, "l1");
  EXPECT_TRUE(press(Key::Space, " "));
  EXPECT_TRUE(key_layers_state().layer_space_held);
  EXPECT_TRUE(press(Key::KeyF, "f"));  // mirror J: the layer's output
  release(Key::KeyF);
  auto p = posted();
  EXPECT_EQ(p.text, u"hello");
  EXPECT_TRUE(p.keys.empty());
  EXPECT_TRUE(press(Key::KeyG, "g"));  // mirror H, unmapped: H is tapped
  release(Key::KeyG);
  EXPECT_EQ(posted().keys, (std::vector<Key>{Key::KeyH}));
  EXPECT_TRUE(release(Key::Space));  // used: nothing typed
  EXPECT_TRUE(posted().keys.empty());
  EXPECT_TRUE(press(Key::Space, " "));
  EXPECT_TRUE(release(Key::Space));  // alone: one Space
  EXPECT_EQ(posted().keys, (std::vector<Key>{Key::Space}));
  EXPECT_TRUE(release(Key::F8));
  EXPECT_FALSE(key_layers_state().active_id.has_value());
}

TEST_F(LayersBesideTheInverter, ALayerThatMapsSpaceKeepsSpaceForItself) {
  shortcut_layer({{"SPACE", "tab"}, {"J", "hello"}});
  EXPECT_TRUE(press(Key::F8));
  EXPECT_TRUE(press(Key::Space, " "));  // the layer's Space output
  EXPECT_FALSE(key_layers_state().layer_space_held);
  release(Key::Space);
  EXPECT_FALSE(press(Key::KeyF, "f"));  // no mirror: F is unmapped and goes on
  EXPECT_EQ(posted().keys, (std::vector<Key>{Key::Tab}));
  release(Key::F8);
}

TEST_F(LayersBesideTheInverter, TheCardinalPathHandsADigitToTheModalMode) {
  auto l = layer("c1", "d", {{"J", "4"}, {"K", "12"}, {"L", "x"}, {"M", "0"}});
  l.cardinal = true;
  set_layers({layer("plain", "d", {{"J", "9"}}), l});
  EXPECT_FALSE(keyboard_layer_trigger_match(Key::KeyD, false, false, false, false));  // no modal mode
  set_modal([](FakeModal& m) { m.madness = true; });
  EXPECT_TRUE(press(Key::KeyD, "d"));  // engages the cardinal layer, not the plain one
  EXPECT_EQ(key_layers_state().cardinal_id, "c1");
  EXPECT_TRUE(press(Key::KeyD, "d"));  // auto-repeat
  EXPECT_TRUE(press(Key::KeyJ, "j"));
  drain();
  EXPECT_EQ(handed(), (Handed{{Key::Num4, "4"}}));
  // Not exactly one digit, or Control held: the mode's own handling.
  EXPECT_FALSE(keyboard_layer_trigger_match(Key::KeyK, false, false, false, false));
  EXPECT_FALSE(keyboard_layer_trigger_match(Key::KeyL, false, false, false, false));
  EXPECT_FALSE(keyboard_layer_trigger_match(Key::KeyJ, false, true, false, false));
  release(Key::KeyD);
  EXPECT_FALSE(key_layers_state().cardinal_id.has_value());
  EXPECT_FALSE(keyboard_layer_trigger_match(Key::KeyJ, false, false, false, false));
  // Power-user navigation: 0 is taken without effect; other digits are not its own.
  set_modal([](FakeModal& m) {
    m.madness = false;
    m.power_user = true;
  });
  EXPECT_TRUE(keyboard_layer_trigger_match(Key::KeyD, false, false, false, false));
  EXPECT_TRUE(keyboard_layer_trigger_match(Key::KeyM, false, false, false, false));
  EXPECT_FALSE(keyboard_layer_trigger_match(Key::KeyJ, false, false, false, false));
  cardinal_layer_release();
  drain();
  EXPECT_TRUE(handed().empty());
  EXPECT_EQ(digit_row_key(0), Key::Num0);
  EXPECT_EQ(digit_row_key(8), Key::Num8);
  EXPECT_EQ(digit_row_key(12), Key::Num9);
}

}  // namespace
}  // namespace halfqwerty_testing
