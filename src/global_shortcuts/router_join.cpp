#include "global_shortcuts/router_join.h"

#include "global_shortcuts/mode_toggles.h"
#include "keyboard/router_join.h"

namespace quillon::global_shortcuts {

void router_join(keyboard::RouterJoin& join) {
  join.step("key_down", 2000, {"selfish_mode_shortcut", selfish_mode_shortcut});
}

}  // namespace quillon::global_shortcuts
