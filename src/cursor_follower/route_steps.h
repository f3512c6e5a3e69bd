// The cursor follower's router steps: its bookkeeping of the mouse buttons
// ("pointer_bookkeeping", first on button press and release) and its wake
// ("cursor_follower", pointer move and wheel). The wiring puts them in the
// router's chains (src/lib/wire_keyboard.cpp).
// Dispatch thread, inside a routing pass; they never block.
#pragma once

#include "keyboard/route_steps.h"

namespace quillon::cursor_follower {

keyboard::Verdict pointer_bookkeeping_press(keyboard::ButtonCtx& c);
keyboard::Verdict pointer_bookkeeping_release(keyboard::ButtonCtx& c);
keyboard::Verdict cursor_follower_move(keyboard::MoveCtx& c);
keyboard::Verdict cursor_follower_wheel(keyboard::MoveCtx& c);

}  // namespace quillon::cursor_follower
