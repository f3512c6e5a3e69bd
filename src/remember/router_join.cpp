#include "remember/router_join.h"

#include "keyboard/router_join.h"
#include "remember/remember.h"

namespace quillon::remember {

void router_join(keyboard::RouterJoin& join) {
  join.step("button_press", 1400, {"middle_button", remember_middle_button});
  join.step("button_press", 1700, {"middle_press_snippet", middle_press_snippet});
  join.step("button_release", 800, {"middle_release", remember_middle_release});
  join.control_released(remember_control_released);
  join.dual_press([](keyboard::ButtonCtx& c) { return remember_dual_press(c); });
}

}  // namespace quillon::remember
