#include "halfqwerty/router_join.h"

#include "halfqwerty/halfqwerty.h"
#include "halfqwerty/key_substitutions.h"
#include "keyboard/router_join.h"

namespace quillon::halfqwerty {

void router_join(keyboard::RouterJoin& join) {
  join.step("key_down", 1800, {"keyboard_overlays", keyboard_overlays_step});
  join.step("key_down", 2200, {"keyboard_inverter", keyboard_inverter_step});
  join.step("key_down", 2300, {"halfqwerty", halfqwerty_step});
  join.step("key_down", 2700, {"power_user_conversions", power_user_conversions_step});
  join.step("key_up", 900, {"inverter_trigger_release", inverter_trigger_release_step});
  join.step("key_up", 1100, {"space_and_grid_releases", space_and_grid_releases_step});
  join.step("key_up", 1800, {"inverter_accents", inverter_accents_step});
  join.step("pointer_move", 600, {"halfqwerty_feedback", halfqwerty_feedback_step});
  join.reaction("transient_reset", 100, "inverter", inverter_transient_reset);
  join.reaction("emergency_release", 300, "inverter", inverter_emergency_release);
  join.reaction("watchdog_pass", 600, "inverter", inverter_settings_mirror);
}

}  // namespace quillon::halfqwerty
