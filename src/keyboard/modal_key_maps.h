// The modal key maps of the key-press handler: while a keyboard-driven mode
// is on screen, its map decides what keys do, before any global shortcut.
// The maps run for a signed-in user only, in the mode registry's order
// (modal_mode.h), and the first that claims the key ends the call. An Escape
// is first heard by every mode that handed the keyboard to another (it ends
// with the one it launched). One settings snapshot is read per press; when
// it cannot be read no map claims the key.
// Dispatch thread, inside a routing pass.
#pragma once

#include <optional>

#include "keyboard/hook_key_press.h"

namespace quillon::keyboard {

// True when a map claimed the key (swallow).
bool modal_key_maps(const KeyPressArgs& a);

// The exit key of the modes: I with no modifier at all.
bool is_mode_exit_key(const KeyPressArgs& a);
// The character a key types in a mode: its upper-case letter, else the
// digit '1' to '9' of the number row.
std::optional<char> mode_typed_char(Key key);

}  // namespace quillon::keyboard
