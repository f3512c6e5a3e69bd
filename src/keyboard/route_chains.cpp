#include "keyboard/route_chains.h"

#include <atomic>

namespace quillon::keyboard {

namespace {

// Replaced chains are kept: a routing pass may still walk the old ones. They
// are replaced only at start-up (and per test).
std::atomic<const RouteChains*> g_chains{new RouteChains()};

template <typename Ctx>
void compare(std::string_view chain, const std::vector<RouteStep<Ctx>>& have,
             const std::vector<std::string_view>& want, std::vector<std::string>& out) {
  // Each required step must be present, after the one required before it.
  size_t at = 0;
  for (auto name : want) {
    size_t i = at;
    while (i < have.size() && have[i].name != name) ++i;
    if (i == have.size()) {
      out.push_back(std::string(chain) + ": " + std::string(name));
      continue;
    }
    at = i + 1;
  }
}

}  // namespace

void route_chains_set(RouteChains chains) {
  g_chains.store(new RouteChains(std::move(chains)), std::memory_order_release);
}

const RouteChains& route_chains() { return *g_chains.load(std::memory_order_acquire); }

const std::vector<RequiredSteps>& route_required_steps() {
  static const std::vector<RequiredSteps> steps = {
      {"key_down", {"stuck_injection_guard", "modifier_bookkeeping", "key_press_handler"}},
      {"key_up", {"modifier_bookkeeping"}},
      {"button_press", {"any_other_press"}},
      {"button_release", {}},
      {"pointer_move", {"pointer_position"}},
      {"wheel", {}},
  };
  return steps;
}

std::vector<std::string> route_chains_missing() {
  const RouteChains& c = route_chains();
  std::vector<std::string> out = c.refused;
  for (const auto& r : route_required_steps()) {
    if (r.chain == "key_down") compare(r.chain, c.key_down, r.steps, out);
    else if (r.chain == "key_up") compare(r.chain, c.key_up, r.steps, out);
    else if (r.chain == "button_press") compare(r.chain, c.button_press, r.steps, out);
    else if (r.chain == "button_release") compare(r.chain, c.button_release, r.steps, out);
    else if (r.chain == "pointer_move") compare(r.chain, c.pointer_move, r.steps, out);
    else compare(r.chain, c.wheel, r.steps, out);
  }
  return out;
}

}  // namespace quillon::keyboard
