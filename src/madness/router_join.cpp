#include "madness/router_join.h"

#include "keyboard/router_join.h"
#include "madness/hook_steps.h"

namespace quillon::madness {

void router_join(keyboard::RouterJoin& join) {
  join.step("key_down", 900, {"modal_editing_trigger", modal_editing_trigger});
  join.step("key_down", 1600, {"modal_editing_keys", modal_editing_keys_down});
  join.step("key_up", 2400, {"modal_editing_keys", modal_editing_keys_up});
  join.step("button_press", 700, {"modal_editing_pointer", modal_editing_pointer_press});
  join.step("wheel", 300, {"modal_editing_pointer", modal_editing_pointer_wheel});
  join.reaction("idle_holds", 100, "modal_editing", madness_hold_clear);
}

}  // namespace quillon::madness
