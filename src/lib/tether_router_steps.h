// Tether's steps in the router's button chains: "tether_drop_clicks" (a
// left press that belongs to the drop gesture) and "tether_drop_release"
// (the release of a claimed press), and what Escape checks before it
// discards a waiting incoming item. They live in the wiring because they
// read the state of other features (the click phases, the image paster,
// the busy input modes, the focus rules). Dispatch thread.
#pragma once

#include "keyboard/route_steps.h"

namespace quillon::lib {

keyboard::Verdict tether_drop_clicks_step(keyboard::ButtonCtx& c);
keyboard::Verdict tether_drop_release_step(keyboard::ButtonCtx& c);
bool tether_escape_discards();

}  // namespace quillon::lib
