#include "lib/tether_router_steps.h"

#include "expansion/expansion_check.h"
#include "image_paster/image_paster_state.h"
#include "keyboard/hook_state.h"
#include "parser/durozivevo.h"
#include "smart_complete/popup_placement.h"
#include "smart_complete/popup_state.h"
#include "tether/inbox/inbox_service.h"
#include "tether/push/drop_router.h"

namespace quillon::lib {

using keyboard::Verdict;
using platform::macos::Button;

Verdict tether_drop_clicks_step(keyboard::ButtonCtx& c) {
  if (c.button != Button::Left || c.injecting) return Verdict::Continue;
  const bool modifier = c.st.ctrl_held || c.st.alt_held || c.st.shift_held || c.st.cmd_held;
  const bool eligible = !modifier && !parser::holy_parser_active() && !image_paster::image_paster_active() &&
                        !smart_complete::input_modes_busy();
  return tether::tether_drop_press(c.st.pointer_x, c.st.pointer_y, eligible) ? Verdict::Swallow : Verdict::Continue;
}

Verdict tether_drop_release_step(keyboard::ButtonCtx& c) {
  if (c.button != Button::Left) return Verdict::Continue;
  return tether::tether_drop_release() ? Verdict::Swallow : Verdict::Continue;
}

bool tether_escape_discards() {
  return tether::tether_inbox().count() > 0 && !smart_complete::popup_placed() && !smart_complete::input_modes_busy() &&
         !expansion::expansion_blocked_by_focus();
}

}  // namespace quillon::lib
