// Key names, labels, the characters of key presses and shortcut strings.
#include <gtest/gtest.h>

#include "keyboard/key_names.h"
#include "keyboard/shortcut.h"

namespace {

using namespace quillon::keyboard;
using quillon::platform::macos::Key;

std::string text(Key k) { return quillon::platform::macos::key_debug_text(k); }

TEST(KeyNames, ParseKnowsTheVocabularyInAnyCase) {
  struct Case {
    const char* name;
    std::optional<Key> key;
  } cases[] = {
      {"pgdn", Key::PageDown},        {"PageUp", Key::PageUp},        {"arrowleft", Key::LeftArrow},
      {"Esc", Key::Escape},           {"enter", Key::Return},         {"back", Key::Backspace},
      {"f12", Key::F12},              {"F13", Key::unknown(124)},     {"F24", Key::unknown(135)},
      {"F25", std::nullopt},          {"F0", std::nullopt},           {"a", Key::KeyA},
      {"Z", Key::KeyZ},               {"0", Key::Num0},               {"7", Key::Num7},
      {"\u00F1", Key::SemiColon},     {"semicolon", Key::SemiColon},  {"period", Key::Dot},
      {"`", Key::BackQuote},          {"grave", Key::BackQuote},      {"dash", Key::Minus},
      {"\\", Key::BackSlash},         {"apostrophe", Key::Quote},     {"]", Key::RightBracket},
      {"hello", std::nullopt},        {"", std::nullopt},             {"ab", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = key_name_parse(c.name);
    EXPECT_EQ(got.has_value(), c.key.has_value()) << c.name;
    if (got && c.key) {
      EXPECT_EQ(text(*got), text(*c.key)) << c.name;
    }
  }
  // The layer output reads special keys only: a letter is text there.
  EXPECT_FALSE(special_key_by_name("a").has_value());
  EXPECT_EQ(text(*special_key_by_name("pgup")), "PageUp");
}

TEST(KeyNames, CharactersAndLabelsOfKeys) {
  EXPECT_EQ(us_key_char(Key::Slash), '/');
  EXPECT_FALSE(us_key_char(Key::IntlBackslash).has_value());
  EXPECT_FALSE(us_key_char(Key::F1).has_value());
  EXPECT_EQ(*key_label(Key::SemiColon), "\u00D1");
  EXPECT_EQ(*key_label(Key::KeyQ), "Q");
  EXPECT_EQ(*key_label(Key::BackQuote), "`");
  EXPECT_FALSE(key_label(Key::IntlBackslash).has_value());
  EXPECT_EQ(*key_label_or_space(Key::Space), "SPACE");
  EXPECT_EQ(qwerty_letter(Key::KeyM), 'M');
  EXPECT_FALSE(qwerty_letter(Key::LeftBracket).has_value());
  EXPECT_EQ(digit_char(Key::Num9), '9');
  EXPECT_FALSE(digit_char(Key::Num0).has_value());
  EXPECT_EQ(nudge_direction_bits(Key::KeyF), 8);
  EXPECT_FALSE(nudge_direction_bits(Key::KeyG).has_value());
  EXPECT_EQ(*key_char_or_us(std::nullopt, Key::KeyB, false), "b");
  EXPECT_FALSE(key_char_or_us(std::nullopt, Key::KeyB, true).has_value());
}

TEST(KeyNames, EventTextCharSkipsALeadingSpacingAccentOfTwo) {
  struct Case {
    std::optional<std::string> text;
    std::optional<std::string> want;
  } cases[] = {
      {"\u00B4x", "x"},  {"^e", "e"},  {"~n", "n"},  {"\u02DAa", "a"},
      {"\u00B4", "\u00B4"},  // the accent alone stays itself
      {"ab", "a"},       {"\u00E9", "\u00E9"},  {"^ab", "^"},  {"", std::nullopt},  {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(event_text_char(c.text), c.want) << c.text.value_or("<none>");
}

TEST(Shortcuts, MatchExactModifiersAndTheKey) {
  struct Case {
    const char* shortcut;
    KeyChord press;
    bool matches;
  } cases[] = {
      {"Alt+Shift+S", {Key::KeyS, false, true, true, false}, true},
      {"alt + shift + s", {Key::KeyS, false, true, true, false}, true},
      {"OPTION+SHIFT+S", {Key::KeyS, false, true, true, false}, true},
      {"Ctrl+Alt+Shift+S", {Key::KeyS, false, true, true, false}, false},  // press lacks ctrl
      {"Alt+Shift+S", {Key::KeyS, true, true, true, false}, false},        // one modifier more
      {"Control+K", {Key::KeyK, true, false, false, false}, true},
      {"cmd+k", {Key::KeyK, false, false, false, true}, true},
      {"Command+K", {Key::KeyK, false, false, false, true}, true},
      {"win+k", {Key::KeyK, false, false, false, true}, true},
      {"super+k", {Key::KeyK, false, false, false, true}, true},
      {"Meta+K", {Key::KeyK, false, false, false, true}, true},
      {"Alt+F13", {Key::unknown(124), false, true, false, false}, true},
      {"Alt+F13", {Key::unknown(125), false, true, false, false}, false},
      {"Ctrl+Alt", {Key::KeyA, true, true, false, false}, false},  // no key part
      {"Ctrl+", {Key::KeyA, true, false, false, false}, false},    // trailing plus
      {"", {Key::KeyA, false, false, false, false}, false},
      {"Ctrl+Nope", {Key::KeyA, true, false, false, false}, false},
      {"Ctrl+A+B", {Key::KeyB, true, false, false, false}, true},  // the last key part wins
      {"Ctrl+A+B", {Key::KeyA, true, false, false, false}, false},
      {"Shift+PgDn", {Key::PageDown, false, false, true, false}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(shortcut_matches(c.press, c.shortcut), c.matches) << c.shortcut;
  EXPECT_FALSE(shortcut_setting_matches(KeyChord{Key::KeyA}, std::optional<std::string>()));
  EXPECT_TRUE(shortcut_setting_matches(KeyChord{Key::KeyA, true}, std::optional<std::string>("Ctrl+A")));
}

TEST(Shortcuts, ParseRoundTripsThroughTheKeyAndModifiers) {
  // Whatever a string names, a press built from its parse matches it, and
  // the key a hold trigger reads is the first key part.
  const char* strings[] = {"Alt+Shift+S", "ctrl+F24", " Meta + Up ", "Shift+\u00F1", "Control+Option+Cmd+Shift+Del"};
  for (const char* s : strings) {
    Shortcut p = shortcut_parse(s);
    ASSERT_TRUE(p.last_key.has_value()) << s;
    EXPECT_TRUE(shortcut_matches(KeyChord{*p.last_key, p.ctrl, p.alt, p.shift, p.meta}, s)) << s;
    EXPECT_EQ(text(*shortcut_key(s)), text(*p.last_key)) << s;
  }
  EXPECT_EQ(text(*shortcut_key("Alt+X+Y")), "KeyX");
  EXPECT_FALSE(shortcut_key("Alt+Shift").has_value());
  EXPECT_FALSE(shortcut_key("Alt++X").has_value());  // the empty part comes first
}

TEST(Shortcuts, FunctionKeyNamesMatchNamedKeysAndRawCodes) {
  struct Case {
    Key key;
    const char* name;
    bool matches;
  } cases[] = {
      {Key::F7, "F7", true},         {Key::F7, "f7", true},           {Key::unknown(65), "F7", true},
      {Key::unknown(87), "F11", true}, {Key::unknown(88), "f12", true}, {Key::unknown(124), "F13", true},
      {Key::unknown(135), "F24", true}, {Key::F7, "F8", false},        {Key::unknown(124), "F12", false},
      {Key::F1, "F01", false},       {Key::F1, "F", false},           {Key::F1, "G1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(function_key_name_matches(c.key, c.name), c.matches) << c.name;
  EXPECT_TRUE(inverter_trigger_key_matches(Key::KeyJ, Key::KeyJ));
  EXPECT_FALSE(inverter_trigger_key_matches(Key::KeyJ, Key::KeyK));
}

}  // namespace
