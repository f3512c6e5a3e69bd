#include "cursor_follower/router_join.h"

#include "cursor_follower/cursor_follower.h"
#include "cursor_follower/route_steps.h"
#include "keyboard/router_join.h"

namespace quillon::cursor_follower {

void router_join(keyboard::RouterJoin& join) {
  join.step("button_press", 100, {"pointer_bookkeeping", pointer_bookkeeping_press});
  join.step("button_release", 100, {"pointer_bookkeeping", pointer_bookkeeping_release});
  join.step("pointer_move", 500, {"cursor_follower", cursor_follower_move});
  join.step("wheel", 100, {"cursor_follower", cursor_follower_wheel});
  join.reaction("watchdog_pass", 100, "cursor_follower", cursor_follower_watchdog_pass);
}

}  // namespace quillon::cursor_follower
