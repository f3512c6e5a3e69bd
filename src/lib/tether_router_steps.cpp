#include "lib/tether_router_steps.h"

#include "expansion/expansion_check.h"
#include "smart_complete/popup_placement.h"
#include "smart_complete/popup_state.h"
#include "tether/inbox/inbox_service.h"

namespace quillon::lib {

bool tether_escape_discards() {
  return tether::tether_inbox().count() > 0 && !smart_complete::popup_placed() && !smart_complete::input_modes_busy() &&
         !expansion::expansion_blocked_by_focus();
}

}  // namespace quillon::lib
