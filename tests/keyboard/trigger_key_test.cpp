// The key of a trigger text follows the keyboard layout (German here),
// cached per character until the cache is cleared.
#include <gtest/gtest.h>

#include "keyboard/trigger_key.h"
#include "platform/host/keyboard_layout.h"
#include "platform/macos/tap/key_codes.h"
#include "platform/macos/tap/keyboard_layout.h"

namespace quillon::keyboard {
namespace {

using platform::macos::Key;

class TriggerKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::host::keyboard_layout_select(platform::host::kLayoutGerman);
    platform::macos::keyboard_layout_load();
  }
  void TearDown() override {
    platform::host::keyboard_layout_select(platform::host::kLayoutUS);
    platform::macos::keyboard_layout_load();
    char_key_cache_clear();
  }
};

TEST_F(TriggerKeys, FollowTheLayout) {
  char_key_cache_clear();
  struct Case {
    const char* text;
    Key key;
  } german[] = {{"y", Key::KeyZ}, {"Z", Key::KeyY}, {"\u00f6", Key::SemiColon}, {"\u00dc", Key::LeftBracket},
                {"F13", Key::unknown(124)}, {"\u00d1", Key::SemiColon}, {"pgup", Key::PageUp}};
  for (const auto& c : german) {
    auto k = trigger_key_parse(c.text);
    ASSERT_TRUE(k.has_value()) << c.text;
    EXPECT_EQ(platform::macos::key_debug_text(*k), platform::macos::key_debug_text(c.key)) << c.text;
  }
  EXPECT_FALSE(trigger_key_parse("\u20ac\u20ac").has_value());
  platform::host::keyboard_layout_select(platform::host::kLayoutUS);
  platform::macos::keyboard_layout_load();
  EXPECT_EQ(platform::macos::key_debug_text(*trigger_key_parse("y")), "KeyZ");  // still the cached answer
  char_key_cache_clear();
  EXPECT_EQ(platform::macos::key_debug_text(*trigger_key_parse("y")), "KeyY");
}

}  // namespace
}  // namespace quillon::keyboard
