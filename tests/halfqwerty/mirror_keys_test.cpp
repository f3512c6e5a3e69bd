// The inverter's mirror table, layout names and custom map.
#include <gtest/gtest.h>

#include <set>

#include "halfqwerty/mirror_keys.h"

namespace {

using namespace quillon::halfqwerty;
using quillon::platform::macos::Key;
using quillon::platform::macos::kKeyMemberCount;
using quillon::platform::macos::key_debug_text;

// The 23 physical pairs, written out independently of the production table.
const std::pair<Key::Code, Key::Code> kExpectedPairs[] = {
    {Key::Num1, Key::Num0}, {Key::Num2, Key::Num9}, {Key::Num3, Key::Num8}, {Key::Num4, Key::Num7},
    {Key::Num5, Key::Num6}, {Key::KeyQ, Key::KeyP}, {Key::KeyW, Key::KeyO}, {Key::KeyE, Key::KeyI},
    {Key::KeyR, Key::KeyU}, {Key::KeyT, Key::KeyY}, {Key::KeyA, Key::SemiColon}, {Key::KeyS, Key::KeyL},
    {Key::KeyD, Key::KeyK}, {Key::KeyF, Key::KeyJ}, {Key::KeyG, Key::KeyH}, {Key::KeyZ, Key::Slash},
    {Key::KeyX, Key::Dot}, {Key::KeyC, Key::Comma}, {Key::KeyV, Key::KeyM}, {Key::KeyB, Key::KeyN},
    {Key::BackQuote, Key::Equal}, {Key::Minus, Key::BackSlash}, {Key::LeftBracket, Key::RightBracket},
};

TEST(MirrorKeys, EveryMemberMirrorsExactlyAsThePairsSay) {
  // Walk every key member in every variant: a paired key gives its partner,
  // every other key (Quote, IntlBackslash, Space, keypad, modifiers ...) none,
  // and the inverter's mirror function keeps it unchanged.
  std::set<int> paired;
  for (auto [a, b] : kExpectedPairs) {
    paired.insert(a);
    paired.insert(b);
  }
  ASSERT_EQ(paired.size(), 46u);
  for (auto variant : {LayoutVariant::Qwerty, LayoutVariant::Qwertz, LayoutVariant::Azerty}) {
    for (int i = 0; i < kKeyMemberCount; ++i) {
      Key key(static_cast<Key::Code>(i));
      std::optional<Key> want;
      for (auto [a, b] : kExpectedPairs) {
        if (key.code == a) want = Key(b);
        if (key.code == b) want = Key(a);
      }
      auto got = mirror_key_lookup(key, variant);
      ASSERT_EQ(got.has_value(), want.has_value()) << key_debug_text(key);
      if (want) {
        EXPECT_EQ(key_debug_text(*got), key_debug_text(*want));
      }
      EXPECT_EQ(key_debug_text(inverter_mirror_key(key, variant, {})), key_debug_text(want.value_or(key)));
    }
  }
  for (auto k : {Key(Key::Quote), Key(Key::IntlBackslash), Key(Key::Space), Key(Key::Kp5), Key(Key::ShiftLeft),
                 Key(Key::MetaRight), Key::unknown(124)}) {
    EXPECT_FALSE(mirror_key_lookup(k, LayoutVariant::Qwerty).has_value()) << key_debug_text(k);
  }
  EXPECT_EQ(key_debug_text(inverter_mirror_key(Key::unknown(124), LayoutVariant::Qwerty, {})), "Unknown(124)");
}

TEST(MirrorKeys, LayoutNamesAfterUpperCasing) {
  struct Case {
    const char* name;
    LayoutVariant variant;
  } cases[] = {
      {"QWERTY", LayoutVariant::Qwerty}, {"qwertz", LayoutVariant::Qwertz}, {"German", LayoutVariant::Qwertz},
      {"de", LayoutVariant::Qwertz},     {"AZERTY", LayoutVariant::Azerty}, {"french", LayoutVariant::Azerty},
      {"Fr", LayoutVariant::Azerty},     {"dvorak", LayoutVariant::Qwerty}, {"", LayoutVariant::Qwerty},
      {"GERMANY", LayoutVariant::Qwerty}, {" de", LayoutVariant::Qwerty},
  };
  for (const auto& c : cases) EXPECT_EQ(keyboard_layout_alias(c.name), c.variant) << c.name;
}

TEST(MirrorKeys, CustomMapBeatsTheTableAndBadValuesFallBack) {
  quillon::settings::KeyMap map{
      {"Q", "a"},            // a letter, any case
      {"\u00D1", "quote"},   // the semicolon key's label, a punctuation word
      {"W", "no-such-key"},  // no key has this name: the table applies
      {"E", ""},             // empty: the table applies
      {"1", "F5"},           // a special key is not a character key: the table applies
  };
  struct Case {
    Key key;
    Key want;
  } cases[] = {
      {Key::KeyQ, Key::KeyA}, {Key::SemiColon, Key::Quote}, {Key::KeyW, Key::KeyO},
      {Key::KeyE, Key::KeyI}, {Key::Num1, Key::Num0},       {Key::KeyP, Key::KeyQ},  // unmapped: table
      {Key::Quote, Key::Quote},                                                     // neither: itself
  };
  for (const auto& c : cases) {
    EXPECT_EQ(key_debug_text(inverter_mirror_key(c.key, LayoutVariant::Qwerty, map)), key_debug_text(c.want))
        << key_debug_text(c.key);
  }
}

TEST(MirrorKeys, RightHandKeys) {
  for (auto k : {Key::Num6, Key::Num0, Key::Equal, Key::KeyY, Key::KeyP, Key::RightBracket, Key::KeyH,
                 Key::Quote, Key::BackSlash, Key::KeyN, Key::Slash})
    EXPECT_TRUE(is_right_hand_key(k)) << key_debug_text(k);
  for (auto k : {Key::Num5, Key::KeyT, Key::KeyG, Key::KeyB, Key::BackQuote, Key::Space, Key::IntlBackslash,
                 Key::ShiftRight})
    EXPECT_FALSE(is_right_hand_key(k)) << key_debug_text(k);
}

}  // namespace
