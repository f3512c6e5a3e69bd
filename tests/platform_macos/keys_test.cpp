// Key codes, modifier flags and the text a key press produces on the layout.
#include <gtest/gtest.h>

#include "desktop_session_log.h"
#include "harness.h"
#include "platform/host/keyboard_layout.h"
#include "platform/macos/tap/key_codes.h"
#include "platform/macos/tap/keyboard_layout.h"

using namespace quillon::platform;
using namespace quillon::platform::macos;

namespace {

TEST(KeyCodes, TableAndIsoSwap) {
  struct Case {
    uint16_t code;
    bool iso;
    Key key;
  } cases[] = {{0, false, Key::KeyA},         {50, false, Key::BackQuote},   {10, false, Key::IntlBackslash},
               {50, true, Key::IntlBackslash}, {10, true, Key::BackQuote},   {122, false, Key::F1},
               {109, false, Key::F10},         {105, false, Key::unknown(124)}, {64, false, Key::unknown(128)},
               {52, false, Key::unknown(65536 + 52)}, {200, false, Key::unknown(65536 + 200)},
               {61, false, Key::AltGr},        {126, false, Key::UpArrow},
               // The named codes features post.
               {kKeyCodeC, false, Key::KeyC}, {kKeyCodeV, false, Key::KeyV}, {kKeyCodeReturn, false, Key::Return},
               {kKeyCodeSpace, false, Key::Space}, {kKeyCodeBackspace, false, Key::Backspace},
               {kKeyCodeLeftArrow, false, Key::LeftArrow}, {kKeyCodeRightArrow, false, Key::RightArrow}};
  for (const auto& c : cases) EXPECT_EQ(key_for_keycode(c.code, c.iso), c.key) << c.code << " iso=" << c.iso;

  EXPECT_EQ(keycode_for_key(Key::unknown(124), false), std::optional<uint16_t>(105));
  EXPECT_EQ(keycode_for_key(Key::PrintScreen, false), std::nullopt);
  EXPECT_EQ(keycode_for_key(Key::BackQuote, true), std::optional<uint16_t>(10));
  EXPECT_EQ(keycode_for_key(Key::unknown(65536 + 52), false), std::optional<uint16_t>(52));
  // Every key code 0..127 maps back to itself through its key.
  for (uint16_t c = 0; c < 128; ++c) EXPECT_EQ(keycode_for_key(key_for_keycode(c, false), false), c);
  EXPECT_EQ(key_member_name(Key::F1), "F1");
  EXPECT_EQ(key_member_name(Key::Function), "Function");
  EXPECT_EQ(static_cast<int>(Key::F10), 11);
  EXPECT_EQ(static_cast<int>(Key::Unknown), 105);
}

TEST(KeyCodes, ModifierAndExtraFlags) {
  EXPECT_EQ(modifier_flags_text(0x1A0000), "opt+shift+cmd");
  EXPECT_EQ(modifier_flags_text(0x40000 | 0x100000), "ctrl+cmd");
  EXPECT_EQ(modifier_flags_text(0), "");
  EXPECT_EQ(modifier_flag_for_key(Key::AltGr), std::optional<uint64_t>(0x80000));
  EXPECT_EQ(modifier_flag_for_key(Key::MetaRight), std::optional<uint64_t>(0x100000));
  EXPECT_EQ(modifier_flag_for_key(Key::CapsLock), std::nullopt);
  EXPECT_EQ(modifier_flag_for_key(Key::Function), std::nullopt);
  EXPECT_EQ(key_extra_event_flags(Key::LeftArrow), 0xA00000u);
  EXPECT_EQ(key_extra_event_flags(Key::Home), 0x800000u);
  EXPECT_EQ(key_extra_event_flags(Key::KeyA), 0u);
}

TEST(KeyboardLayoutText, KeyPressesProduceTheLayoutsText) {
  harness::ensure_pipeline();  // loads the layout and follows changes
  host::keyboard_layout_select(host::kLayoutUS);
  struct Case {
    const char* layout;
    uint16_t code;
    uint64_t flags;
    std::optional<std::string> text;
  } cases[] = {
      {host::kLayoutUS, 0, 0x20000, "A"},       {host::kLayoutUS, 0, 0x100000, "a"},
      {host::kLayoutUS, 0, 0x10000, "A"},       {host::kLayoutUS, 0, 0x80000, "å"},
      {host::kLayoutUS, 18, 0x20000, "!"},      {host::kLayoutUS, 53, 0, std::nullopt},
      {host::kLayoutUS, 122, 0, std::nullopt},  {host::kLayoutUS, 14, 0x80000, std::nullopt},
      {host::kLayoutUS, 36, 0, std::nullopt},   {host::kLayoutUS, 49, 0, " "},
      {host::kLayoutGerman, 41, 0, "ö"},        {host::kLayoutGerman, 6, 0, "y"},
      {host::kLayoutGerman, 24, 0, std::nullopt}, {host::kLayoutGerman, 37, 0x80000, "@"},
  };
  for (const auto& c : cases) {
    host::keyboard_layout_select(c.layout);
    EXPECT_EQ(keycode_to_text(c.code, c.flags), c.text) << c.layout << " " << c.code;
  }
  host::keyboard_layout_select(host::kLayoutUS);
}

TEST(KeyboardLayoutText, InputSourceChangeReloadsAndIsoFollowsTheKeyboard) {
  quillon::testing::SessionLogCapture log;
  harness::ensure_pipeline();
  const char* line = "keyboard layout loaded: uchr=true kbd_type=40 iso=false";
  size_t before = harness::log_count(line);
  host::keyboard_layout_select(host::kLayoutGerman);
  host::keyboard_layout_select(host::kLayoutUS);
  EXPECT_EQ(harness::log_count(line), before + 2);
  EXPECT_FALSE(keyboard_layout_variant_flag());

  host::keyboard_hardware_set_type(host::kKbdTypeISO);
  keyboard_layout_load();
  EXPECT_TRUE(keyboard_layout_variant_flag());
  EXPECT_EQ(harness::log_count("keyboard layout loaded: uchr=true kbd_type=41 iso=true"), 1u);
  host::keyboard_hardware_set_type(host::kKbdTypeANSI);

  // Without a current input source the state stays as it was.
  host::keyboard_layout_withhold_current(true);
  keyboard_layout_load();
  host::keyboard_layout_withhold_current(false);
  EXPECT_EQ(harness::log_count("no current keyboard layout input source"), 1u);
  EXPECT_TRUE(keyboard_layout_variant_flag());
  keyboard_layout_load();
  EXPECT_FALSE(keyboard_layout_variant_flag());
}

}  // namespace
