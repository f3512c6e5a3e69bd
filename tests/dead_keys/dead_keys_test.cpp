// Dead keys: the composition table, and dead-key presses through the hook
// entry on the German layout (´ and ` on the key right of ß, ^ left of 1).
#include <gtest/gtest.h>

#include "core/utf8.h"
#include "dead_keys/dead_keys.h"
#include "keyboard/text_classes.h"
#include "keyboard/text_delivery.h"
#include "pipeline_fixture.h"
#include "platform/host/keyboard_layout.h"
#include "platform/macos/tap/key_codes.h"
#include "platform/macos/tap/keyboard_layout.h"

namespace keyboard_testing {
namespace {

using namespace quillon::dead_keys;

TEST(AccentComposition, BaseLettersComposeOthersStayTwoCharacters) {
  struct Case {
    char32_t accent, typed;
    std::u32string want;
  } cases[] = {
      {U'\u00B4', U'e', U"é"}, {U'\u00B4', U'E', U"É"}, {U'\u00B4', U'y', U"ý"}, {U'\u00B4', U'x', U"´x"},
      {U'^', U'\u00E9', U"ê"},   // the base letter of é
      {U'\u02C6', U'o', U"ô"}, {U'`', U'A', U"À"},   {U'~', U'n', U"ñ"},      {U'\u02DC', U'O', U"Õ"},
      {U'~', U'e', U"~e"},     {U'\u00A8', U'y', U"ÿ"}, {U'\u00A8', U'Y', U"¨Y"}, {U'\u00B4', U'\u00E7', U"´ç"},
      {U'\u00B4', U'\u00DC', U"Ú"},  // Ü is based on U
      {U'x', U'e', U"xe"},     // not a recognised accent
  };
  for (const auto& c : cases)
    EXPECT_EQ(core::u32_to_utf8(accent_compose_text(c.accent, c.typed)), core::u32_to_utf8(c.want)) << core::u32_to_utf8(c.want);
  EXPECT_EQ(accent_base_letter(U'\u00FF'), U'y');
  EXPECT_EQ(accent_base_letter(U'\u00C5'), U'\u00C5');  // Å keeps itself
}

class DeadKeys : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    platform::host::keyboard_layout_select(platform::host::kLayoutGerman);
    platform::macos::keyboard_layout_load();
    dead_key_clear();
  }
  void TearDown() override {
    text_delivery_wait_idle();
    dead_key_clear();
    platform::host::keyboard_layout_select(platform::host::kLayoutUS);
    platform::macos::keyboard_layout_load();
    PipelineTest::TearDown();
  }
};

struct Stroke {
  Key key;
  std::optional<std::string> text;  // none: the layout typed nothing (a dead key)
  int after_ms = 60;
};

TEST_F(DeadKeys, PressesComposeThroughTheHook) {
  Key acute = Key::Equal;  // key code 24
  Key circumflex = platform::macos::key_for_keycode(10, platform::macos::keyboard_layout_variant_flag());
  ASSERT_TRUE(is_layout_dead_key(acute));
  ASSERT_TRUE(is_layout_dead_key(circumflex));
  EXPECT_FALSE(is_layout_dead_key(Key::KeyE));
  struct Case {
    const char* what;
    std::vector<Stroke> strokes;
    std::string swallowed;  // one letter per stroke: y swallowed, n passed
    std::string buffer;
  } cases[] = {
      {"acute then e", {{acute, {}}, {Key::KeyE, "e"}}, "yy", "\u00E9"},
      {"acute then shift e",
       {{acute, {}}, {Key::ShiftLeft, {}}, {Key::KeyE, "E"}, {Key::ShiftLeft, {}}},
       "ynyn", "\u00C9"},
      {"circumflex then e-acute", {{circumflex, {}}, {Key::KeyE, "\u00E9"}}, "yy", "\u00EA"},
      {"acute then x", {{acute, {}}, {Key::KeyX, "x"}}, "yy", "\u00B4x"},
      {"two dead keys", {{acute, {}}, {acute, {}}, {Key::KeyE, "e"}}, "yyn", "\u00B4\u00B4e"},
      {"dead key then space", {{acute, {}}, {Key::Space, " "}}, "yy", "\u00B4"},
      {"dead key then left arrow", {{acute, {}}, {Key::LeftArrow, {}}, {Key::KeyE, "e"}}, "ynn", "e"},
      {"dead key then backspace", {{acute, {}}, {Key::Backspace, {}}, {Key::KeyA, "a"}}, "ynn", "a"},
      {"dead key expired", {{acute, {}, 5001}, {Key::KeyE, "e"}}, "yn", "e"},
      {"dead key still valid", {{acute, {}, 5000}, {Key::KeyE, "e"}}, "yy", "\u00E9"},
  };
  for (const auto& c : cases) {
    key_buffer_clear();
    dead_key_clear();
    std::string swallowed;
    bool shift_down = false;
    for (const auto& s : c.strokes) {
      bool got;
      if (s.key == Key::ShiftLeft) {
        got = shift_down ? release(s.key) : press(s.key);
        shift_down = !shift_down;
      } else {
        got = press(s.key, s.text);
        release(s.key);
      }
      swallowed += got ? 'y' : 'n';
      clock_->advance(std::chrono::milliseconds(s.after_ms));
    }
    text_delivery_wait_idle();
    EXPECT_EQ(swallowed, c.swallowed) << c.what;
    EXPECT_EQ(key_buffer_read(), c.buffer) << c.what;
    EXPECT_FALSE(dead_key_pending()) << c.what;
  }
  EXPECT_FALSE(platform::macos::synthetic_input_state().active.load());
}

TEST_F(DeadKeys, ModifiedKeyDropsThePendingKeyAndSpaceWithCommandKeepsIt) {
  EXPECT_TRUE(press(Key::Equal));
  press(Key::MetaLeft);
  EXPECT_FALSE(press(Key::Space, " "));
  EXPECT_TRUE(dead_key_pending());  // Space with Command leaves it
  EXPECT_FALSE(press(Key::KeyC, "c"));
  EXPECT_FALSE(dead_key_pending());  // any other key with Command drops it
  release(Key::MetaLeft);
}

TEST_F(DeadKeys, AccentedTriggerTypedWithADeadKeyExpands) {
  add_snippet("s1", "caf\u00E9", "Coffee shop");
  for (auto [k, t] : std::vector<std::pair<Key, std::optional<std::string>>>{
           {Key::KeyC, "c"}, {Key::KeyA, "a"}, {Key::KeyF, "f"}, {Key::Equal, std::nullopt}, {Key::KeyE, "e"}}) {
    press(k, t);
    release(k);
    clock_->advance(std::chrono::milliseconds(60));
  }
  EXPECT_TRUE(press(Key::Space, " "));
  text_delivery_wait_idle();
  drain();
  auto d = deliveries();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].delete_count, 4u);
  // The log names the composition's length and way, never the letters.
  auto log = log_.text();
  EXPECT_NE(log.find("composed: out_chars=1 via=inject"), std::string::npos) << log;
  EXPECT_EQ(log.find("caf"), std::string::npos);
}

// Trigger keys are found on the current layout and cached until it changes.
}  // namespace
}  // namespace keyboard_testing
