#include "prettify/router_join.h"

#include "keyboard/router_join.h"
#include "prettify/prettify_commands.h"

namespace quillon::prettify {

void router_join(keyboard::RouterJoin& join) {
  join.step("key_down", 500, {"prettify_held_key", prettify_held_key_step});
  join.step("key_up", 300, {"prettify_hold_release", prettify_hold_release_step});
  join.reaction("emergency_release", 100, "prettify", prettify_emergency_release);
}

}  // namespace quillon::prettify
