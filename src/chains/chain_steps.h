// The router's steps of the chain runner: a person's key press or mouse
// click while a chain runs (and the program is not posting input of its own)
// asks the run to stop, then goes on down the chain untouched. Dispatch
// thread, inside a routing pass.
#pragma once

#include "keyboard/route_steps.h"

namespace quillon::chains {

// Key down "chain_running": reason "user keypress".
keyboard::Verdict chain_abort_key_step(keyboard::KeyCtx& c);
// Button press "chain_running": reason "user mouse click".
keyboard::Verdict chain_abort_button_step(keyboard::ButtonCtx& c);

}  // namespace quillon::chains
