// The inverter inside a modal text input (through a fake modal context) and
// in the keyboard-driven overlays: Space held mirrors keys, a right-hand key
// disarms, hold-to-arm erases the Space it handed over, the pipe keys and
// Caps Lock stand for Backspace and Return.
#include "inverter_fixture.h"

#include "typing_feedback/musical_notes.h"
#include "platform/host/audio.h"

namespace halfqwerty_testing {
namespace {

using Handed = std::vector<std::pair<Key, std::optional<std::string>>>;

// A press handed to the substitutions, down on the keyboard first.
bool sub(Key k, bool shift = false) {
  InverterTest::hid_key(k, true);
  return inverter_space_and_key_substitutions(k, shift, false, false, false);
}

TEST_F(InverterTest, SpaceHeldInAModalInputHandsTheMirrorAndPlucksItsNote) {
  host::audio_reset();
  host::audio_select_device(host::AudioDevice::Record);
  quillon::typing_feedback::musical_notes_reset_for_testing();
  quillon::typing_feedback::musical_notes_audio_init(true, 100);
  set_modal([](FakeModal& m) { m.madness = m.madness_query = true; });
  EXPECT_TRUE(sub(Key::Space));  // armed on entry: Space is held back
  EXPECT_TRUE(inverter_space_state().armed.load());
  EXPECT_TRUE(sub(Key::KeyA));
  EXPECT_TRUE(sub(Key::KeyG));
  EXPECT_TRUE(sub(Key::Tab));  // mirrors to itself
  EXPECT_EQ(handed(), (Handed{{Key::SemiColon, "ñ"}, {Key::KeyH, "h"}, {Key::Tab, std::nullopt}}));
  drain();
  // Two plucks ("n" for the ñ, and "h"); Tab has none.
  auto plucks = host::audio_recorded();
  host::audio_recorded_clear();
  ASSERT_EQ(plucks.size(), 2u);
  quillon::typing_feedback::inverter_keypress_pluck(U'n');
  auto n = host::audio_recorded();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_TRUE(std::any_of(plucks.begin(), plucks.end(), [&](const auto& p) { return p.samples == n[0].samples; }));
  quillon::typing_feedback::musical_notes_reset_for_testing();
  host::audio_reset();
  // Used: the release types nothing.
  EXPECT_TRUE(release(Key::Space));
  drain();
  EXPECT_TRUE(handed().empty());
  // Pressed and released alone: one Space at the release.
  EXPECT_TRUE(sub(Key::Space));
  EXPECT_TRUE(release(Key::Space));
  drain();
  EXPECT_EQ(handed(), (Handed{{Key::Space, " "}}));
}

TEST_F(InverterTest, ARightHandKeyDisarmsForTheRestOfTheInputAndHoldToArmErasesTheSpace) {
  set_modal([](FakeModal& m) { m.highlight_input = true; });
  EXPECT_FALSE(sub(Key::KeyK));  // right hand, no Space: goes to the input's own handling
  EXPECT_FALSE(inverter_space_state().armed.load());
  EXPECT_FALSE(sub(Key::KeyF));  // no automatic re-arm in this input
  EXPECT_FALSE(inverter_space_state().armed.load());
  // Space types at once; held 250 ms it arms and erases that Space.
  EXPECT_TRUE(sub(Key::Space));
  EXPECT_EQ(handed(), (Handed{{Key::Space, " "}}));
  hold_for(250);
  EXPECT_EQ(handed(), (Handed{{Key::Backspace, std::nullopt}}));
  EXPECT_TRUE(inverter_space_state().armed.load());
  EXPECT_TRUE(sub(Key::KeyF));
  EXPECT_EQ(handed(), (Handed{{Key::KeyJ, "j"}}));
  EXPECT_TRUE(release(Key::Space));
  drain();
  EXPECT_TRUE(handed().empty());
  // Leaving the input disarms; the next input arms again.
  set_modal([](FakeModal& m) { m.highlight_input = false; });
  EXPECT_FALSE(sub(Key::KeyF));
  EXPECT_FALSE(inverter_space_state().armed.load());
  set_modal([](FakeModal& m) { m.highlight_input = true; });
  EXPECT_FALSE(sub(Key::KeyF));
  EXPECT_TRUE(inverter_space_state().armed.load());
}

TEST_F(InverterTest, ASpaceReleasedBeforeTheHoldTimeArmsNothing) {
  set_modal([](FakeModal& m) { m.highlight_input = true; });
  EXPECT_FALSE(sub(Key::KeyK));  // disarmed by a right-hand key
  EXPECT_TRUE(sub(Key::Space));
  hold_for(100);
  EXPECT_FALSE(release(Key::Space));  // not held as the mirror key: the release goes on
  hold_for(200);
  EXPECT_EQ(handed(), (Handed{{Key::Space, " "}}));  // no Backspace
  EXPECT_FALSE(inverter_space_state().armed.load());
}

TEST_F(InverterTest, PipeAndCapsLockStandForBackspaceAndReturnInAModalInput) {
  change_settings([](settings::Settings& s) {
    s.pipeAsBackspace = true;
    s.capsLockAsEnter = true;
  });
  set_modal([](FakeModal& m) { m.highlight_input = true; });
  EXPECT_TRUE(sub(Key::BackSlash));
  EXPECT_TRUE(sub(Key::IntlBackslash));
  EXPECT_TRUE(sub(Key::CapsLock));
  EXPECT_FALSE(sub(Key::BackSlash, /*shift=*/true));  // Shift+Backslash types its character
  // With Space held, Caps Lock is Return too.
  EXPECT_TRUE(sub(Key::Space));
  EXPECT_TRUE(sub(Key::CapsLock));
  EXPECT_EQ(handed(), (Handed{{Key::Backspace, std::nullopt},
                              {Key::Backspace, std::nullopt},
                              {Key::Return, std::nullopt},
                              {Key::Return, std::nullopt}}));
}

TEST_F(InverterTest, NothingHappensWithTheSpaceTriggerOffOrOutsideAModalInput) {
  EXPECT_FALSE(sub(Key::Space));  // no modal input
  change_settings([](settings::Settings& s) { s.keyboardInverterSpaceTriggerEnabled = false; });
  inverter_settings_mirror();
  set_modal([](FakeModal& m) { m.highlight_input = true; });
  EXPECT_FALSE(sub(Key::Space));
  EXPECT_FALSE(sub(Key::KeyA));
  EXPECT_TRUE(handed().empty());
}

TEST_F(InverterTest, SpaceHeldInAnOverlayTypesMirroredCharacters) {
  set_modal([](FakeModal& m) { m.overlays = true; });
  EXPECT_TRUE(press(Key::Space));  // armed on entry, Space held as the mirror key
  EXPECT_TRUE(press(Key::KeyF));
  EXPECT_FALSE(press(Key::Tab));  // no US character: left to the router
  EXPECT_TRUE(release(Key::Space));
  EXPECT_FALSE(press(Key::KeyF, "f"));  // Space no longer held: the overlay's own handling
  EXPECT_EQ(overlay_chars(), (std::vector<std::string>{"j"}));
}

}  // namespace
}  // namespace halfqwerty_testing
