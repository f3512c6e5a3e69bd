#include "mouse_gestures/router_join.h"

#include "keyboard/router_join.h"
#include "mouse_gestures/router_steps.h"

namespace quillon::mouse_gestures {

void router_join(keyboard::RouterJoin& join) {
  join.step("key_down", 600, {"gesture_held_keys", gesture_held_keys_down});
  join.step("key_down", 700, {"gesture_capture", gesture_key_down});
  join.step("key_down", 1100, {"gesture_key_trigger", gesture_key_trigger});
  join.step("key_up", 500, {"gesture_held_keys_release", gesture_held_keys_up});
  join.step("key_up", 600, {"gesture_chord_release", gesture_chord_release});
  join.step("key_up", 2200, {"gesture_key_release", gesture_key_release});
  join.step("button_press", 1300, {"mouse_gestures", gesture_button_press});
  join.step("button_release", 500, {"gesture_release", gesture_button_release});
  join.step("button_release", 700, {"gesture_buttons", gesture_buttons_release});
  join.step("pointer_move", 300, {"gesture_trail", gesture_pointer_move});
  join.reaction("transient_reset", 800, "gestures", gesture_force_abort);
  join.reaction("emergency_release", 600, "gestures", gesture_force_abort);
  join.reaction("watchdog_pass", 300, "gestures", gesture_watchdog_pass);
}

}  // namespace quillon::mouse_gestures
