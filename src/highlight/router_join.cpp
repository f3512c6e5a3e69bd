#include "highlight/router_join.h"

#include "highlight/modal_entry.h"
#include "keyboard/router_join.h"

namespace quillon::highlight {

void router_join(keyboard::RouterJoin& join) {
  join.step("key_down", 1000, {"highlight_trigger", highlight_trigger});
  join.step("key_down", 1500, {"highlight_keys", highlight_keys_down});
  join.step("key_up", 2300, {"highlight_keys", highlight_keys_up});
  join.reaction("idle_holds", 200, "highlight", [] {
    if (auto* m = highlight_registered()) m->hold_clear();
  });
}

}  // namespace quillon::highlight
