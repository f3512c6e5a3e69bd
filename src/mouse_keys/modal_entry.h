// Mouse keys as a modal mode ("mouse_keys" in the mode registry), first of
// the key maps: its shortcut opens the grid (and closes it again), I leaves
// it and the mode that launched it, Escape and K leave it, letters choose
// cells. Opening, leaving and letters run on the modes' serial channel, one
// at a time in the order typed. Any thread.
#pragma once

#include <memory>

#include "keyboard/modal_mode.h"
#include "mouse_keys/mouse_keys.h"

namespace quillon::mouse_keys {

// The program's mouse keys (on the program's ports).
MouseKeys& mouse_keys();
std::shared_ptr<keyboard::ModalMode> mouse_keys_modal_mode();
// The mode over a given MouseKeys (tests build their own).
std::shared_ptr<keyboard::ModalMode> mouse_keys_modal_mode(MouseKeys& keys);

}  // namespace quillon::mouse_keys
