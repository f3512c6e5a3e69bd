// The router's chains: for each kind of event, the steps it walks in order.
// One registry, filled at start-up from the router's own steps and each
// built feature's steps, each registered at its place by the feature itself
// (keyboard/router_join.h); a feature that is not built has no step.
// route_chains_missing() names what was refused when the chains were put
// together and which of the router's own steps are absent or out of place
// ("key_down: key_press_handler"); start-up reports those at ERROR.
// Until chains are set, every event passes.
// Set at start-up (and per test); read by the dispatch thread without a lock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "keyboard/route_steps.h"

namespace quillon::keyboard {

struct RouteChains {
  std::vector<RouteStep<KeyCtx>> key_down, key_up;
  std::vector<RouteStep<ButtonCtx>> button_press, button_release;
  std::vector<RouteStep<MoveCtx>> pointer_move, wheel;
  // Registrations refused while the chains were put together.
  std::vector<std::string> refused;
};

void route_chains_set(RouteChains chains);
// The chains in use (empty before route_chains_set).
const RouteChains& route_chains();

// The router's own steps that each chain requires, in routing order.
struct RequiredSteps {
  std::string_view chain;
  std::vector<std::string_view> steps;
};
const std::vector<RequiredSteps>& route_required_steps();
std::vector<std::string> route_chains_missing();

}  // namespace quillon::keyboard
