// The router's mouse-menu steps: while the menu is shown, pointer movement
// highlights the sector under the pointer; in "hold" mode the release of
// the trigger key picks; in "toggle" mode a left press picks and a right
// press closes (both swallowed with their releases). Dispatch thread.
#pragma once

#include "keyboard/route_steps.h"

namespace quillon::mouse_menu {

keyboard::Verdict mouse_menu_hover(keyboard::MoveCtx& c);          // pointer move, "mouse_menu_hover"
keyboard::Verdict mouse_menu_hold_release(keyboard::KeyCtx& c);    // key up, "mouse_menu_hold_release"
keyboard::Verdict mouse_menu_clicks(keyboard::ButtonCtx& c);       // button press, "mouse_menu_clicks"

}  // namespace quillon::mouse_menu
