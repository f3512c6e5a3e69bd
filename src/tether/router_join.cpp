#include "tether/router_join.h"

#include "keyboard/router_join.h"
#include "tether/push/drop_router.h"
#include "tether/push/drop_steps.h"

namespace quillon::tether {

void router_join(keyboard::RouterJoin& join) {
  join.step("button_press", 800, {"tether_drop_clicks", tether_drop_clicks_step});
  join.step("button_release", 600, {"tether_drop_release", tether_drop_release_step});
  join.reaction("transient_reset", 900, "tether_drop", tether_drop_reset);
  join.reaction("emergency_release", 700, "tether_drop", tether_drop_reset);
}

}  // namespace quillon::tether
