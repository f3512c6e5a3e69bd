// The key-press handler: every key-down the router does not keep for itself.
// In order: the cancel keys of transient modes, the modal key maps, the
// global shortcuts, then the typing stage (key buffer, the synchronous
// expansion check on Space and Tab, popup navigation, the character path).
// Dispatch thread, inside a routing pass. True when the key is swallowed.
#pragma once

#include "keyboard/hook_state.h"
#include "platform/macos/tap/hook_event.h"

namespace quillon::keyboard {

struct KeyPressArgs {
  Key key;
  bool ctrl = false, alt = false, shift = false, meta = false;
  bool space_held = false;
};

bool hook_key_press(const KeyPressArgs& a, HookFlags& flags, const platform::macos::HookEvent& event);

}  // namespace quillon::keyboard
