// What the keyboard hook uses of other modules, handed over by the start-up
// wiring (keyboard_connect) before the listener starts: the entry into text
// expansion, the expansion switch for its shortcut, and the sign-in state
// that gates the global shortcuts. Every member is required;
// keyboard_parts_missing() names the empty ones. Until connected, typing
// reaches no expansion and the shortcuts stay off.
// Any thread; the parts are replaced as a whole.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "keyboard/expansion_entry.h"

namespace quillon::keyboard {

struct KeyboardParts {
  ExpansionEntry expansion;
  // The expansion-toggle shortcut's job (runs on the hook-worker pool).
  std::function<void()> expansion_switch_toggle;
  std::function<bool()> session_verified;
};

void keyboard_connect(KeyboardParts parts);
// The connected parts (empty members before keyboard_connect).
const KeyboardParts& keyboard_parts();
std::vector<std::string> keyboard_parts_missing();

// The entry, or false when none is connected.
bool expansion_typed(TypedInput::Kind kind, std::atomic<bool>* popup_visible);

}  // namespace quillon::keyboard
