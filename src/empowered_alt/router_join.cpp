#include "empowered_alt/router_join.h"

#include "empowered_alt/empowered_alt.h"
#include "keyboard/router_join.h"

namespace quillon::empowered_alt {

void router_join(keyboard::RouterJoin& join) {
  join.step("key_down", 2400, {"empowered_alt", empowered_alt_step});
  join.step("key_up", 1900, {"empowered_alt_release", empowered_alt_release_step});
  join.reaction("transient_reset", 300, "empowered_alt", empowered_alt_reset);
  join.reaction("emergency_release", 400, "empowered_alt", empowered_alt_reset);
}

}  // namespace quillon::empowered_alt
