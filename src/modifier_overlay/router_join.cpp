#include "modifier_overlay/router_join.h"

#include "keyboard/router_join.h"
#include "modifier_overlay/modifier_overlay.h"

namespace quillon::modifier_overlay {

void router_join(keyboard::RouterJoin& join) {
  join.modifiers_changed(modifier_overlay_refresh_from);
  join.pass_begin(modifier_overlay_entry_check);
}

}  // namespace quillon::modifier_overlay
