#include "mouse_menu/router_join.h"

#include "keyboard/router_join.h"
#include "mouse_menu/router_steps.h"

namespace quillon::mouse_menu {

void router_join(keyboard::RouterJoin& join) {
  join.step("key_up", 1600, {"mouse_menu_hold_release", mouse_menu_hold_release});
  join.step("button_press", 1000, {"mouse_menu_clicks", mouse_menu_clicks});
  join.step("pointer_move", 1100, {"mouse_menu_hover", mouse_menu_hover});
}

}  // namespace quillon::mouse_menu
