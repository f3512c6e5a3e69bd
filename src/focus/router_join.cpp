#include "focus/router_join.h"

#include "focus/focus_enforcement.h"
#include "focus/focus_steps.h"
#include "keyboard/router_join.h"

namespace quillon::focus {

void router_join(keyboard::RouterJoin& join) {
  join.step("key_down", 100, {"focus_block_screen", focus_block_screen_key});
  join.step("key_down", 2100, {"absolute_focus_shortcut", absolute_focus_shortcut_step});
  join.step("key_up", 100, {"focus_block_screen", focus_block_screen_key});
  join.step("button_press", 300, {"focus_block_screen", focus_block_screen_button});
  join.step("button_release", 300, {"focus_block_screen", focus_block_screen_button});
  join.reaction("watchdog_pass", 500, "block_screen", focus_block_screen_reassert);
}

}  // namespace quillon::focus
