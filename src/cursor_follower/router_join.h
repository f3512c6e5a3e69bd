// How this module joins the router: its router steps and its input reactions, each at its
// place by order key (keyboard/router_join.h). Called once by the start-up
// wiring (and per test).
#pragma once

namespace quillon::keyboard {
class RouterJoin;
}

namespace quillon::cursor_follower {

void router_join(keyboard::RouterJoin& join);

}  // namespace quillon::cursor_follower
