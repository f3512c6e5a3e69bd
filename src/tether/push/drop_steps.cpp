#include "tether/push/drop_steps.h"

#include "tether/push/drop_router.h"
#include "tether/tether_parts.h"

namespace quillon::tether {

using keyboard::Verdict;
using platform::macos::Button;

Verdict tether_drop_clicks_step(keyboard::ButtonCtx& c) {
  if (c.button != Button::Left) return Verdict::Continue;
  const bool modifier = c.st.ctrl_held || c.st.alt_held || c.st.shift_held || c.st.cmd_held;
  bool eligible = !modifier;
  if (eligible) {
    const auto taken = tether_parts().desk.clicks_taken;
    eligible = !taken || !taken();
  }
  return tether_drop_press(c.st.pointer_x, c.st.pointer_y, eligible) ? Verdict::Swallow : Verdict::Continue;
}

Verdict tether_drop_release_step(keyboard::ButtonCtx& c) {
  if (c.button != Button::Left) return Verdict::Continue;
  return tether_drop_release() ? Verdict::Swallow : Verdict::Continue;
}

}  // namespace quillon::tether
