// Remapping profiles through the router: the left Option key held, keys
// pressed and released, then the Option key released; what the system
// tapped or typed, at the presses and after the release.
#include "option_fixture.h"

#include "platform/macos/inject/synthetic_input.h"

namespace optkey_testing {
namespace {

namespace ea = quillon::empowered_alt;

struct RemapCase {
  std::string name;
  quillon::settings::KeyMap mappings, supercharged;
  std::vector<Key> keys;           // pressed and released while Option is held
  std::vector<Key> at_presses;     // tapped before Option is released
  std::vector<Key> at_release;     // tapped by the release
  std::u16string text = u"";       // typed as text (anywhere)
  bool shift = false;
  bool popup = false;
  std::string active = "p";        // the active profile id
  bool swallowed = true;           // the pressed keys were swallowed
};

class Remapping : public OptionTest, public ::testing::WithParamInterface<RemapCase> {};

TEST_P(Remapping, OptionHeldKeysFollowTheProfile) {
  const auto& c = GetParam();
  set_profiles({profile("p", c.mappings, c.supercharged)});
  change_settings([&](quillon::settings::Settings& s) {
    s.empoweredAltEnabled = true;
    s.empoweredAltActiveProfileId = c.active;
  });
  if (c.popup) quillon::keyboard::hook_shared()->flags.popup_visible = true;
  EXPECT_FALSE(press(Key::Alt));  // the Option key itself goes on
  if (c.shift) press(Key::ShiftLeft);
  // Each output finishes before the next key (keys typed while the system
  // types are not remapped).
  for (Key k : c.keys) {
    EXPECT_EQ(tap(k), c.swallowed) << quillon::platform::macos::key_debug_text(k);
    drain();
  }
  auto before = posted();
  release(Key::Alt);
  if (c.shift) release(Key::ShiftLeft);
  auto after = posted();
  EXPECT_EQ(before.keys, c.at_presses);
  EXPECT_EQ(after.keys, c.at_release);
  EXPECT_EQ(before.text + after.text, c.text);
  EXPECT_FALSE(ea::empowered_alt_held());
  EXPECT_EQ(ea::empowered_alt_sequence(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Remapping,
    ::testing::Values(
        RemapCase{"single_key_fires_at_the_press", {{"G", "X"}}, {}, {Key::KeyG}, {Key::KeyX}, {}},
        RemapCase{"prefix_waits_for_the_release", {{"G", "X"}, {"GM", "Y"}}, {}, {Key::KeyG}, {}, {Key::KeyX}},
        RemapCase{"sequence_fires_at_the_release", {{"G", "X"}, {"GM", "Y"}}, {}, {Key::KeyG, Key::KeyM}, {},
                  {Key::KeyY}},
        RemapCase{"label_that_starts_nothing_is_dropped", {{"GM", "Y"}}, {}, {Key::KeyQ, Key::KeyG, Key::KeyM},
                  {}, {Key::KeyY}},
        RemapCase{"suffix_of_an_unfinished_sequence", {{"GMX", "W"}, {"M", "Z"}}, {}, {Key::KeyG, Key::KeyM}, {},
                  {Key::KeyZ}},
        RemapCase{"shift_prefers_supercharged", {{"G", "X"}, {"H", "Y"}}, {{"G", "S"}}, {Key::KeyG, Key::KeyH},
                  {Key::KeyS, Key::KeyY}, {}, u"", true},
        RemapCase{"without_shift_supercharged_is_unused", {{"G", "X"}}, {{"G", "S"}}, {Key::KeyG}, {Key::KeyX}, {}},
        RemapCase{"key_name_in_lower_case_is_tapped", {{"P", "pgdn"}}, {}, {Key::KeyP}, {Key::PageDown}, {}},
        RemapCase{"word_is_typed_as_text", {{"H", "hello"}}, {}, {Key::KeyH}, {}, {}, u"hello"},
        RemapCase{"up_while_popup_shows_selects_instead", {{"K", "UP"}}, {}, {Key::KeyK}, {}, {}, u"", false, true},
        RemapCase{"up_without_popup_is_tapped", {{"K", "UP"}}, {}, {Key::KeyK}, {Key::UpArrow}, {}},
        RemapCase{"unknown_profile_consumes_without_output", {{"G", "X"}}, {}, {Key::KeyG}, {}, {}, u"", false,
                  false, "missing"},
        RemapCase{"key_without_label_goes_on", {{"G", "X"}}, {}, {Key::F5}, {}, {}, u"", false, false, "p", false}),
    [](const auto& info) { return info.param.name; });

TEST_F(OptionTest, PopupSelectionEventsReplaceTheArrowTaps) {
  set_profiles({profile("p", {{"K", "UpArrow"}, {"J", "down"}})});
  change_settings([](quillon::settings::Settings& s) {
    s.empoweredAltEnabled = true;
    s.empoweredAltActiveProfileId = "p";
  });
  quillon::keyboard::hook_shared()->flags.popup_visible = true;
  press(Key::Alt);
  tap(Key::KeyK);
  tap(Key::KeyJ);
  release(Key::Alt);
  EXPECT_TRUE(posted().keys.empty());
  std::vector<std::string> names;
  for (const auto& e : events_->events())
    if (e.event == "select-previous" || e.event == "select-next") names.push_back(e.event);
  EXPECT_EQ(names, (std::vector<std::string>{"select-previous", "select-next"}));
}

// Who owns the Option key: brutaloid covering the left key, the right Option
// key, and the switch itself.
TEST_F(OptionTest, RemappingStaysOffWhereItDoesNotOwnTheKey) {
  set_profiles({profile("p", {{"G", "X"}})});
  struct Owner {
    std::function<void(quillon::settings::Settings&)> set;
    Key option;
  };
  std::vector<Owner> owners = {
      {[](auto& s) { s.brutaloidEnabled = true; s.brutaloidVariant = "full"; }, Key::Alt},
      {[](auto& s) { s.brutaloidEnabled = true; s.brutaloidVariant = "half"; s.brutaloidHalfKey = "left"; }, Key::Alt},
      {[](auto&) {}, Key::AltGr},
      {[](auto& s) { s.empoweredAltEnabled = false; }, Key::Alt},
  };
  (void)posted();
  for (size_t i = 0; i < owners.size(); ++i) {
    advance(100);  // no key of the last round counts as an auto-repeat
    change_settings([&](quillon::settings::Settings& s) {
      s = quillon::settings::Settings{};
      s.empoweredAltEnabled = true;
      s.empoweredAltActiveProfileId = "p";
      owners[i].set(s);
    });
    press(owners[i].option);
    EXPECT_FALSE(tap(Key::KeyG)) << i;
    release(owners[i].option);
    EXPECT_TRUE(posted().keys.empty()) << i;
    EXPECT_FALSE(ea::empowered_alt_held()) << i;
  }
}

// The system's own keys are marked and never routed; a key routed while
// another thread types is the person's and extends the sequence as ever.
TEST_F(OptionTest, APersonsKeyWhileAnotherThreadTypesExtendsTheSequence) {
  set_profiles({profile("p", {{"G", "X"}, {"GM", "Y"}})});
  change_settings([](quillon::settings::Settings& s) {
    s.empoweredAltEnabled = true;
    s.empoweredAltActiveProfileId = "p";
  });
  press(Key::Alt);
  tap(Key::KeyG);
  {
    quillon::platform::macos::SyntheticInputScope typing;
    EXPECT_TRUE(tap(Key::KeyM));
  }
  EXPECT_EQ(ea::empowered_alt_sequence(), "GM");
  release(Key::Alt);
  EXPECT_EQ(posted().keys, std::vector<Key>{Key::KeyY});
}

TEST_F(OptionTest, UnreadableSettingsLeaveTheKeyAlone) {
  set_profiles({profile("p", {{"G", "X"}})});
  change_settings([](quillon::settings::Settings& s) {
    s.empoweredAltEnabled = true;
    s.empoweredAltActiveProfileId = "p";
  });
  press(Key::Alt);
  quillon::settings::settings_snapshot_poison_for_testing();
  EXPECT_FALSE(tap(Key::KeyG));
  release(Key::Alt);  // the hold ends all the same
  EXPECT_FALSE(ea::empowered_alt_held());
  EXPECT_TRUE(posted().keys.empty());
}

}  // namespace
}  // namespace optkey_testing
