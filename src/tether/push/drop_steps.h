// The drop gesture's steps in the router's button chains: "tether_drop_clicks"
// (a left press that belongs to the drop gesture) and "tether_drop_release"
// (the release of a claimed press). Dispatch thread.
#pragma once

#include "keyboard/route_steps.h"

namespace quillon::tether {

keyboard::Verdict tether_drop_clicks_step(keyboard::ButtonCtx& c);
keyboard::Verdict tether_drop_release_step(keyboard::ButtonCtx& c);

}  // namespace quillon::tether
