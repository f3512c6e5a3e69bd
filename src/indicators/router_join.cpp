#include "indicators/router_join.h"

#include "indicators/caps_lock_double_tap.h"
#include "indicators/indicators.h"
#include "keyboard/router_join.h"

namespace quillon::indicators {

void router_join(keyboard::RouterJoin& join) {
  join.step("pointer_move", 700, {"rest_rule", rest_rule});
  join.reaction("transient_reset", 700, "tab_eol", tab_eol_indicator_reset);
  join.shift_pressed([](keyboard::HookState& st, bool left) { (void)caps_lock_double_tap_shift(st, left); });
}

}  // namespace quillon::indicators
