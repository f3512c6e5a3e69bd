#include "mouse_throttle/router_join.h"

#include "keyboard/router_join.h"
#include "mouse_throttle/throttle_trigger.h"

namespace quillon::mouse_throttle {

void router_join(keyboard::RouterJoin& join) {
  join.step("key_down", 800, {"mouse_throttle_trigger", mouse_throttle_trigger_down});
  join.step("key_up", 1700, {"mouse_throttle_trigger", mouse_throttle_trigger_up});
  join.step("button_release", 900, {"throttle_dual_latch", throttle_dual_latch_release});
}

}  // namespace quillon::mouse_throttle
