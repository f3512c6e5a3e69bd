#include "parser/router_join.h"

#include "keyboard/router_join.h"
#include "parser/auto_prettify.h"
#include "parser/durozivevo.h"

namespace quillon::parser {

void router_join(keyboard::RouterJoin& join) {
  join.step("key_down", 300, {"auto_prettify_running", auto_prettify_key_step});
  join.step("key_down", 3000, {"durozivevo_escape", durozivevo_escape_step});
  join.step("button_press", 500, {"auto_prettify_running", auto_prettify_button_step});
  join.step("button_press", 1100, {"durozivevo_clicks", durozivevo_click_step});
}

}  // namespace quillon::parser
