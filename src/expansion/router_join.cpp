#include "expansion/router_join.h"

#include "expansion/deferred_flush.h"
#include "keyboard/router_join.h"

namespace quillon::expansion {

void router_join(keyboard::RouterJoin& join) {
  join.step("pointer_move", 900, {"deferred_expansion_flush", deferred_expansion_flush_step});
}

}  // namespace quillon::expansion
