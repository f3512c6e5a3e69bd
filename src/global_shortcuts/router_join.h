// How this module joins the router: its router steps, each at its
// place by order key (keyboard/router_join.h). Called once by the start-up
// wiring (and per test).
#pragma once

namespace quillon::keyboard {
class RouterJoin;
}

namespace quillon::global_shortcuts {

void router_join(keyboard::RouterJoin& join);

}  // namespace quillon::global_shortcuts
