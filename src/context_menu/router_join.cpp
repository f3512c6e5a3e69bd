#include "context_menu/router_join.h"

#include "context_menu/context_menu.h"
#include "keyboard/router_join.h"

namespace quillon::context_menu {

void router_join(keyboard::RouterJoin& join) {
  join.step("button_press", 1600, {"option_right_click", option_right_click});
}

}  // namespace quillon::context_menu
