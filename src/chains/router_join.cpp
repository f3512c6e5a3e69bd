#include "chains/router_join.h"

#include "chains/chain_steps.h"
#include "keyboard/router_join.h"

namespace quillon::chains {

void router_join(keyboard::RouterJoin& join) {
  join.step("key_down", 400, {"chain_running", chain_abort_key_step});
  join.step("button_press", 600, {"chain_running", chain_abort_button_step});
}

}  // namespace quillon::chains
