#include "image_paster/router_join.h"

#include "image_paster/image_paster_steps.h"
#include "keyboard/router_join.h"

namespace quillon::image_paster {

void router_join(keyboard::RouterJoin& join) {
  join.step("key_down", 3100, {"image_paster_escape", image_paster_escape_step});
  join.step("button_press", 1200, {"image_paster", image_paster_click_step});
  join.step("pointer_move", 800, {"image_paster_overlay", image_paster_overlay_step});
}

}  // namespace quillon::image_paster
