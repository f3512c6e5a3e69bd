#include "radial_menu/router_join.h"

#include "keyboard/router_join.h"
#include "radial_menu/modal_entry.h"

namespace quillon::radial_menu {

void router_join(keyboard::RouterJoin& join) {
  join.step("key_up", 1500, {"radial_hold_release", radial_hold_release_step});
  join.step("button_press", 900, {"radial_menu", radial_buttons_step});
  join.step("pointer_move", 1000, {"radial_menu_hover", radial_hover_step});
  join.reaction("transient_reset", 600, "radial_menu", radial_menu_keys_reset);
}

}  // namespace quillon::radial_menu
