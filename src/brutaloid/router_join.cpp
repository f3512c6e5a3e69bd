#include "brutaloid/router_join.h"

#include "brutaloid/brutaloid.h"
#include "keyboard/router_join.h"

namespace quillon::brutaloid {

void router_join(keyboard::RouterJoin& join) {
  join.step("key_down", 1200, {"brutaloid_alt", brutaloid_alt_step});
  join.step("key_down", 1300, {"brutaloid_control", brutaloid_control_step});
  join.step("key_down", 1400, {"brutaloid_no_leak_guard", brutaloid_no_leak_guard_step});
  join.step("key_up", 700, {"brutaloid_alt_release", brutaloid_alt_release_step});
  join.step("key_up", 2100, {"modal_editing_hold_release", modal_editing_hold_release_step});
  join.reaction("transient_reset", 500, "brutaloid", brutaloid_external_reset);
  join.reaction("emergency_release", 500, "brutaloid", brutaloid_emergency_release);
  join.reaction("idle_holds", 400, "brutaloid", mode_holds_clear);
}

}  // namespace quillon::brutaloid
