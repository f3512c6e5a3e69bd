#include "scroll_keys/router_join.h"

#include "keyboard/router_join.h"
#include "scroll_keys/scroll_keys.h"

namespace quillon::scroll_keys {

void router_join(keyboard::RouterJoin& join) {
  join.step("key_up", 1400, {"scroll_keys", scroll_keys_release});
}

}  // namespace quillon::scroll_keys
