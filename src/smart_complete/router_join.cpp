#include "smart_complete/router_join.h"

#include "keyboard/router_join.h"
#include "smart_complete/router_steps.h"
#include "smart_complete/selection_steps.h"

namespace quillon::smart_complete {

void router_join(keyboard::RouterJoin& join) {
  join.step("key_down", 2800, {"smart_editor_lines", smart_editor_lines_step});
  join.step("button_press", 1500, {"empowered_mouse", empowered_mouse_step});
  join.step("button_release", 1000, {"swallowed_press_releases", swallowed_press_releases_step});
  join.step("button_release", 1100, {"drag_and_word_select", drag_and_word_select_step});
  join.step("pointer_move", 200, {"popup_slash_dismiss", popup_slash_step});
  join.control_withheld(selection_job_running);
  join.reaction("transient_reset", 1000, "selection", selection_state_reset);
  join.reaction("emergency_release", 900, "selection", selection_state_reset);
}

}  // namespace quillon::smart_complete
