// Key translation on the host's layouts: Shift, Option, Caps Lock, Control and
// dead keys, on the U.S. and the German layout.
#include <gtest/gtest.h>

#include "core/utf8.h"
#include "platform/host/keyboard_layout.h"

using namespace quillon::platform::host;

namespace {

InputSourceRef source_of(const std::string& id) {
  keyboard_layout_select(id);
  auto s = copy_current_keyboard_layout_input_source();
  keyboard_layout_select(kLayoutUS);
  return s;
}

// Translates a run of key downs with one dead-key state, as a text field does.
std::string type_keys(const KeyLayoutData& layout, std::vector<std::pair<uint16_t, uint32_t>> keys,
                      uint32_t options = 0) {
  uint32_t dead = 0;
  std::u16string out;
  for (auto [code, mods] : keys) {
    char16_t buf[8];
    size_t n = 0;
    EXPECT_EQ(uc_key_translate(layout, code, kUCKeyActionDown, mods, kKbdTypeANSI, options, &dead, 8, &n, buf), 0);
    out.append(buf, n);
  }
  return quillon::core::u16_to_utf8(out);
}

constexpr uint32_t kShift = 2, kCaps = 4, kOption = 8, kControl = 16;

TEST(KeyboardLayout, TranslatesKeysWithModifiersAndDeadKeys) {
  auto us = source_of(kLayoutUS);
  auto de = source_of(kLayoutGerman);
  ASSERT_TRUE(us && de);
  struct Case {
    const char* what;
    const KeyLayoutData* layout;
    std::vector<std::pair<uint16_t, uint32_t>> keys;
    std::string text;
  } cases[] = {
      {"us plain", us->layout_data.get(), {{0, 0}, {1, 0}}, "as"},
      {"us shift", us->layout_data.get(), {{0, kShift}, {18, kShift}}, "A!"},
      {"us caps lock changes letters only", us->layout_data.get(), {{0, kCaps}, {18, kCaps}}, "A1"},
      {"us option", us->layout_data.get(), {{0, kOption}, {1, kOption}}, "åß"},
      {"us control letter", us->layout_data.get(), {{0, kControl}}, "\x01"},
      {"us option-e then e", us->layout_data.get(), {{14, kOption}, {14, 0}}, "é"},
      {"us option-u then shift-o", us->layout_data.get(), {{32, kOption}, {31, kShift}}, "Ö"},
      {"us dead key then space", us->layout_data.get(), {{45, kOption}, {49, 0}}, "~"},
      {"us dead key then a key it does not combine with", us->layout_data.get(), {{14, kOption}, {7, 0}}, "´x"},
      {"us two dead keys", us->layout_data.get(), {{14, kOption}, {34, kOption}, {0, 0}}, "´â"},
      {"us arrow gives its control character", us->layout_data.get(), {{123, 0}}, "\x1c"},
      {"de z and y swapped", de->layout_data.get(), {{6, 0}, {16, 0}}, "yz"},
      {"de umlauts", de->layout_data.get(), {{41, 0}, {39, kShift}, {33, kCaps}}, "öÄÜ"},
      {"de acute dead key", de->layout_data.get(), {{24, 0}, {14, 0}}, "é"},
      {"de grave dead key", de->layout_data.get(), {{24, kShift}, {0, 0}}, "à"},
      {"de circumflex dead key", de->layout_data.get(), {{10, 0}, {31, 0}}, "ô"},
      {"de option-l", de->layout_data.get(), {{37, kOption}}, "@"},
      {"de option-n tilde then n", de->layout_data.get(), {{45, kOption}, {45, 0}}, "ñ"},
  };
  for (const auto& c : cases) EXPECT_EQ(type_keys(*c.layout, c.keys), c.text) << c.what;
}

TEST(KeyboardLayout, DeadKeysCanBeSuppressedAndKeyUpsProduceNothing) {
  auto us = source_of(kLayoutUS);
  EXPECT_EQ(type_keys(*us->layout_data, {{14, kOption}}, kUCKeyTranslateNoDeadKeysMask), "´");
  uint32_t dead = 0;
  size_t n = 9;
  char16_t buf[4];
  EXPECT_EQ(uc_key_translate(*us->layout_data, 0, kUCKeyActionUp, 0, kKbdTypeANSI, 0, &dead, 4, &n, buf), 0);
  EXPECT_EQ(n, 0u);
  // A dead key leaves its state for the next key and produces nothing itself.
  EXPECT_EQ(uc_key_translate(*us->layout_data, 14, kUCKeyActionDown, kOption, kKbdTypeANSI, 0, &dead, 4, &n, buf), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_NE(dead, 0u);
  EXPECT_EQ(uc_key_translate(*us->layout_data, 200, kUCKeyActionDown, 0, kKbdTypeANSI, 0, &dead, 4, &n, buf), -50);
}

TEST(KeyboardLayout, SelectionNotifiesObserversOnlyOnChange) {
  int calls = 0;
  int token = keyboard_layout_add_observer([&] { ++calls; });
  EXPECT_TRUE(keyboard_layout_select(kLayoutUS));
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(keyboard_layout_select(kLayoutGerman));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(copy_current_keyboard_layout_input_source()->id, kLayoutGerman);
  EXPECT_FALSE(keyboard_layout_select("com.example.none"));
  keyboard_layout_select(kLayoutUS);
  EXPECT_EQ(calls, 2);
  keyboard_layout_remove_observer(token);
  keyboard_layout_withhold_current(true);
  EXPECT_EQ(copy_current_keyboard_layout_input_source(), nullptr);
  keyboard_layout_withhold_current(false);
  EXPECT_EQ(keyboard_get_layout_type(kKbdTypeISO), kKeyboardISO);
  EXPECT_EQ(keyboard_get_layout_type(kKbdTypeANSI), kKeyboardANSI);
}

}  // namespace
