#include "power_user/router_join.h"

#include "keyboard/router_join.h"
#include "power_user/key_map.h"
#include "power_user/reposition.h"

namespace quillon::power_user {

void router_join(keyboard::RouterJoin& join) {
  join.step("key_down", 1900, {"power_user_space", power_user_space});
  join.step("key_up", 1000, {"power_user_grid_releases", power_user_grid_releases});
  join.step("key_up", 1200, {"power_user_keys", power_user_keys_release});
  join.step("button_press", 200, {"power_user_windows", power_user_windows_button});
  join.step("button_release", 200, {"power_user_windows", power_user_windows_button});
  join.step("pointer_move", 400, {"power_user_drag", power_user_drag_move});
  join.step("wheel", 200, {"power_user_windows", power_user_windows_wheel});
  join.reaction("watchdog_pass", 400, "reposition_grid", reposition_grid_watchdog_pass);
  join.reaction("idle_holds", 300, "power_user", power_user_hold_clear);
}

}  // namespace quillon::power_user
