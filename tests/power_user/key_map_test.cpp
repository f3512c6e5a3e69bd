// The power-user key map: which keys it claims in each state.
#include <gtest/gtest.h>

#include "power_user/key_map.h"
#include "power_user/state.h"

using namespace quillon;
using namespace quillon::power_user;
using quillon::platform::macos::Key;

namespace {

struct KeyMapCase {
  const char* what;
  bool active, dispatched;
  const char* mode;
  Key key;
  bool ctrl, alt, shift;
  bool claimed;
};

TEST(PowerUserKeyMap, ClaimsKeysByState) {
  const KeyMapCase cases[] = {
      {"inactive: the shortcut enters", false, false, "toggle", Key::KeyP, true, true, false, true},
      {"inactive: other keys pass", false, false, "toggle", Key::KeyA, false, false, false, false},
      {"inactive: the shortcut without its modifiers passes", false, false, "toggle", Key::KeyP, false, false, false, false},
      {"hold: the key alone enters", false, false, "hold", Key::KeyP, false, false, false, true},
      {"hold, active: the key is only swallowed", true, false, "hold", Key::KeyP, false, false, false, true},
      {"active: Escape leaves", true, false, "toggle", Key::Escape, false, false, false, true},
      {"active: the shortcut leaves", true, false, "toggle", Key::KeyP, true, true, false, true},
      {"active: a digit raises", true, false, "toggle", Key::Num2, false, false, false, true},
      {"active: Tab cycles", true, false, "toggle", Key::Tab, false, false, true, true},
      {"active: a letter goes to the dispatcher", true, false, "toggle", Key::KeyC, false, false, true, true},
      {"active: other keys are swallowed", true, false, "toggle", Key::F5, false, false, false, true},
      {"dispatched: keys go to the launched mode", true, true, "toggle", Key::KeyA, false, false, false, false},
      {"dispatched: the shortcut is ignored", true, true, "toggle", Key::KeyP, true, true, false, false},
  };
  settings::Settings s;
  s.powerUserNavEnabled = true;
  s.powerUserNavShortcut = std::string("Ctrl+Alt+P");
  auto& st = power_user_state();
  for (const auto& c : cases) {
    s.powerUserNavTriggerMode = c.mode;
    st.active.store(c.active);
    st.dispatched.store(c.dispatched);
    keyboard::KeyPressArgs a{c.key, c.ctrl, c.alt, c.shift, false};
    EXPECT_EQ(power_user_key_map(a, s), c.claimed) << c.what;
  }
  // Switched off, no key is claimed even while active.
  s.powerUserNavEnabled = false;
  st.active.store(true);
  st.dispatched.store(false);
  EXPECT_FALSE(power_user_key_map(keyboard::KeyPressArgs{Key::Escape}, s));
  st.active.store(false);
  st.hold_key.store(0xFFFF);
}

TEST(PowerUserKeyMap, EscapeWhileDispatchedIsNotedForTheReturn) {
  auto& st = power_user_state();
  st.active.store(true);
  st.dispatched.store(true);
  st.escape_while_dispatched.store(false);
  power_user_note_escape(keyboard::KeyPressArgs{Key::KeyA});
  EXPECT_FALSE(st.escape_while_dispatched.load());
  power_user_note_escape(keyboard::KeyPressArgs{Key::Escape});
  EXPECT_TRUE(st.escape_while_dispatched.load());
  st.dispatched.store(false);
  st.escape_while_dispatched.store(false);
  power_user_note_escape(keyboard::KeyPressArgs{Key::Escape});
  EXPECT_FALSE(st.escape_while_dispatched.load());
  st.active.store(false);
}

}  // namespace
