// HalfQwerty in ordinary typing on the manual clock: holding Space arms the
// inverter (its Backspace erases the Space typed at the press), the tint and
// the indicator follow ("armed", "mirroring", "armed"), a Space released
// early leaves nothing behind; the watchdog's pass disarms when the Space
// trigger is switched off and arms after the idle time. Also the keyboard
// inverter held by its trigger key, and the pipe and Caps Lock conversions.
#include "inverter_fixture.h"

#include "keyboard/input_modes.h"
#include "keyboard/input_watchdog.h"
#include "typing_feedback/musical_notes.h"
#include "platform/host/audio.h"

namespace halfqwerty_testing {
namespace {

using Strings = std::vector<std::string>;

TEST_F(InverterTest, HoldingSpaceArmsShowsTheTintAndTheIndicatorFollowsTheHold) {
  EXPECT_FALSE(press(Key::Space, " "));  // types its Space now
  hold_for(250);
  EXPECT_TRUE(inverter_space_state().armed.load());
  EXPECT_EQ(posted().keys, (std::vector<Key>{Key::Backspace}));  // the Space erased
  EXPECT_TRUE(window_visible("halfqwerty-tint"));
  EXPECT_TRUE(window_visible("halfqwerty-indicator"));
  EXPECT_EQ(indicator_payloads(), (Strings{"armed"}));
  EXPECT_TRUE(press(Key::KeyF, "f"));
  release(Key::KeyF);
  drain();
  EXPECT_TRUE(press(Key::KeyA, "a"));
  release(Key::KeyA);
  auto p = posted();
  EXPECT_EQ(p.keys, (std::vector<Key>{Key::KeyJ}));
  EXPECT_EQ(p.text, u"ñ");
  EXPECT_EQ(indicator_payloads(), (Strings{"armed", "mirroring"}));
  EXPECT_TRUE(release(Key::Space));  // used: no Space
  EXPECT_TRUE(posted().keys.empty());
  EXPECT_EQ(indicator_payloads(), (Strings{"armed", "mirroring", "armed"}));
  // Armed now: a Space pressed and released alone taps one Space.
  EXPECT_TRUE(press(Key::Space, " "));
  EXPECT_TRUE(release(Key::Space));
  EXPECT_EQ(posted().keys, (std::vector<Key>{Key::Space}));
  // Shift and Control keys while Space is held go on unmirrored.
  EXPECT_TRUE(press(Key::Space, " "));
  press(Key::ControlLeft);
  EXPECT_FALSE(press(Key::KeyF, "f"));
  release(Key::ControlLeft);
  EXPECT_TRUE(release(Key::Space));
  EXPECT_TRUE(posted().keys.empty());
}

TEST_F(InverterTest, ASpaceReleasedEarlyLeavesNoTintSoundOrBackspace) {
  host::audio_reset();
  host::audio_select_device(host::AudioDevice::Record);
  quillon::typing_feedback::musical_notes_reset_for_testing();
  quillon::typing_feedback::musical_notes_audio_init(true, 100);
  EXPECT_FALSE(press(Key::Space, " "));
  hold_for(200);
  EXPECT_FALSE(release(Key::Space));
  hold_for(100);
  EXPECT_FALSE(inverter_space_state().armed.load());
  EXPECT_TRUE(posted().keys.empty());
  EXPECT_FALSE(window_visible("halfqwerty-tint"));
  EXPECT_TRUE(indicator_payloads().empty());
  EXPECT_TRUE(host::audio_recorded().empty());
  EXPECT_FALSE(press(Key::KeyF, "f"));  // not mirrored
  release(Key::KeyF);
  drain();
  host::audio_recorded_clear();  // the typed "f" sounds its own note
  // Held long enough, the same Space arms with its sound.
  press(Key::Space, " ");
  hold_for(250);
  EXPECT_TRUE(inverter_space_state().armed.load());
  EXPECT_EQ(host::audio_recorded().size(), 1u);
  release(Key::Space);
  quillon::typing_feedback::musical_notes_reset_for_testing();
  host::audio_reset();
}

// Space up on the keyboard before the hold time, its release routed only
// after the timer (the router held up): a tap, which arms nothing.
TEST_F(InverterTest, ASpaceUpBeforeTheHoldTimeArmsNothingThoughItsReleaseIsRoutedLate) {
  EXPECT_FALSE(press(Key::Space, " "));
  hold_for(100);
  hid_key(Key::Space, false);
  hold_for(200);
  EXPECT_FALSE(inverter_space_state().armed.load());
  EXPECT_FALSE(PipelineTest::release(Key::Space));
  drain();
  EXPECT_FALSE(inverter_space_state().armed.load());
  EXPECT_TRUE(posted().keys.empty());  // the Space typed at the press stays
  EXPECT_FALSE(window_visible("halfqwerty-tint"));
}

TEST_F(InverterTest, WithTheCursorIndicatorOffNothingShows) {
  change_settings([](settings::Settings& s) { s.keyboardInverterSpaceCursorIndicator = false; });
  inverter_settings_mirror();
  press(Key::Space, " ");
  hold_for(250);
  ASSERT_TRUE(inverter_space_state().armed.load());
  EXPECT_TRUE(press(Key::KeyF, "f"));
  EXPECT_TRUE(release(Key::Space));
  EXPECT_TRUE(indicator_payloads().empty());
  EXPECT_FALSE(window_visible("halfqwerty-indicator"));
}

TEST_F(InverterTest, TheWatchdogDisarmsWhenTheSpaceTriggerIsSwitchedOff) {
  press(Key::Space, " ");
  hold_for(250);
  release(Key::Space);
  EXPECT_EQ(posted().keys, (std::vector<Key>{Key::Backspace}));
  ASSERT_TRUE(window_visible("halfqwerty-tint"));
  change_settings([](settings::Settings& s) { s.keyboardInverterSpaceTriggerEnabled = false; });
  input_watchdog_pass();
  drain();
  EXPECT_FALSE(inverter_space_state().armed.load());
  EXPECT_FALSE(window_visible("halfqwerty-tint"));
  EXPECT_FALSE(window_visible("halfqwerty-indicator"));
  EXPECT_FALSE(press(Key::Space, " "));  // an ordinary Space again
  EXPECT_FALSE(release(Key::Space));
  hold_for(300);
  EXPECT_TRUE(posted().keys.empty());
}

TEST_F(InverterTest, TheWatchdogArmsAfterTheIdleTime) {
  change_settings([](settings::Settings& s) {
    s.keyboardInverterSpaceIdleArmEnabled = true;
    s.keyboardInverterSpaceIdleArmMs = 2000;
  });
  input_watchdog_pass();
  press(Key::KeyF, "f");  // a key press asks for the idle arming
  release(Key::KeyF);
  input_watchdog_pass();
  EXPECT_EQ(indicator_payloads(), (Strings{"pending"}));
  clock_->advance(std::chrono::milliseconds(1999));
  input_watchdog_pass();
  EXPECT_FALSE(inverter_space_state().armed.load());
  clock_->advance(std::chrono::milliseconds(1));
  input_watchdog_pass();
  EXPECT_TRUE(inverter_space_state().armed.load());
  EXPECT_EQ(indicator_payloads(), (Strings{"pending", "armed"}));
}

TEST_F(InverterTest, MovingThePointerArmsAtMostOnceEvery350Ms) {
  auto move = [&](double x, double y) { hook_sidecar_dispatch(event(mac::MouseMove{x, y})); };
  move(100, 100);
  move(104, 101);  // 5 px: a tremor
  EXPECT_FALSE(inverter_space_state().armed.load());
  move(110, 104);
  EXPECT_TRUE(inverter_space_state().armed.load());
  EXPECT_EQ(indicator_payloads(), (Strings{"armed"}));
  inverter_disarm();
  drain();
  clock_->advance(std::chrono::milliseconds(349));
  move(130, 104);
  EXPECT_FALSE(inverter_space_state().armed.load());
  clock_->advance(std::chrono::milliseconds(1));
  move(150, 104);
  EXPECT_TRUE(inverter_space_state().armed.load());
  // A layer active keeps the pointer from arming.
  inverter_disarm();
  set_layers({[] {
    auto l = layer("l1", "F9", {{"J", "hello"}});
    l.shortcutTriggerKey = "F8";
    return l;
  }()});
  change_settings([](settings::Settings& s) { s.keyboardLayersEnabled = true; });
  EXPECT_TRUE(press(Key::F8));
  clock_->advance(std::chrono::milliseconds(400));
  move(300, 300);
  EXPECT_FALSE(inverter_space_state().armed.load());
  release(Key::F8);
  settings::keyboard_layers_store_reset_for_testing();
  // So does the empowered left Alt held for remapping, until it is released.
  change_settings([](settings::Settings& s) { s.empoweredAltEnabled = true; });
  (void)press(Key::Alt);
  move(500, 500);
  EXPECT_FALSE(inverter_space_state().armed.load());
  release(Key::Alt);
  clock_->advance(std::chrono::milliseconds(400));
  move(600, 600);
  EXPECT_TRUE(inverter_space_state().armed.load());
}

TEST_F(InverterTest, TheTriggerKeyMirrorsKeysAndNeverReachesTheApplication) {
  change_settings([](settings::Settings& s) { s.keyboardInverterSpaceTriggerEnabled = false; });
  inverter_settings_mirror();
  EXPECT_TRUE(press(Key::F7));
  EXPECT_TRUE(press(Key::F7));  // auto-repeat
  EXPECT_TRUE(press(Key::KeyA, "a"));
  release(Key::KeyA);
  drain();
  EXPECT_TRUE(press(Key::KeyF, "f"));
  release(Key::KeyF);
  drain();
  EXPECT_FALSE(press(Key::Tab));  // its own mirror: goes on unchanged
  EXPECT_TRUE(press(Key::Backspace));  // Delete in its place
  EXPECT_TRUE(release(Key::F7));
  EXPECT_FALSE(inverter_active().load());
  EXPECT_FALSE(press(Key::KeyF, "f"));
  auto p = posted();
  EXPECT_EQ(p.text, u"ñ");
  EXPECT_EQ(p.keys, (std::vector<Key>{Key::KeyJ, Key::Delete}));
}

TEST_F(InverterTest, PipeAndCapsLockConvertInOrdinaryTyping) {
  change_settings([](settings::Settings& s) {
    s.pipeAsBackspace = true;
    s.capsLockAsEnter = true;
  });
  EXPECT_TRUE(press(Key::BackSlash, "\\"));
  drain();  // keys pressed while the system types are left alone
  EXPECT_TRUE(press(Key::CapsLock));
  drain();
  press(Key::ShiftLeft);
  EXPECT_FALSE(press(Key::BackSlash, "|"));  // Shift+Backslash types its character
  EXPECT_FALSE(press(Key::CapsLock));        // Shift+Caps Lock toggles Caps Lock
  release(Key::ShiftLeft);
  EXPECT_EQ(posted().keys, (std::vector<Key>{Key::Backspace, Key::Return}));
}

}  // namespace
}  // namespace halfqwerty_testing
