// How a feature joins the router: from its own wiring it registers each of
// its steps with a chain (by name: "key_down", "key_up", "button_press",
// "button_release", "pointer_move", "wheel") and an order key, and each of
// its input reactions with a list ("transient_reset", "emergency_release",
// "watchdog_pass", "idle_holds") and an order key, or fills one of the
// single reactions.
// A chain or list runs by ascending order key, so a feature joins at its
// place without the keyboard naming it.
// Refused at start (each listed by refused(), which start-up reports at
// ERROR): an unknown chain or list (or a chain of another event kind), an
// order key already taken in that chain or list, and a single reaction
// filled twice. A refused registration is left out.
// One start-up thread fills a RouterJoin, then hands its chains and
// reactions to the registries (route_chains_set, input_reactions_set).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "keyboard/input_reactions.h"
#include "keyboard/route_chains.h"

namespace quillon::keyboard {

class RouterJoin {
 public:
  void step(std::string_view chain, int order, RouteStep<KeyCtx> step);
  void step(std::string_view chain, int order, RouteStep<ButtonCtx> step);
  void step(std::string_view chain, int order, RouteStep<MoveCtx> step);
  void reaction(std::string_view list, int order, std::string name, std::function<void()> run);

  void modifiers_changed(std::function<void(const HookState&)> run);
  void pass_begin(std::function<void(const HookState&)> run);
  void shift_pressed(std::function<void(HookState&, bool left)> run);
  void control_released(std::function<void()> run);
  void control_withheld(std::function<bool()> run);
  void dual_press(std::function<bool(ButtonCtx&)> run);

  // The chains and the reactions in order of their keys, each carrying what
  // was refused of it.
  RouteChains chains() const;
  InputReactions reactions() const;
  std::vector<std::string> refused() const;

 private:
  template <typename Ctx>
  using Chain = std::map<int, RouteStep<Ctx>>;
  template <typename Ctx>
  void place(Chain<Ctx>* chain, std::string_view chain_name, int order, RouteStep<Ctx> step);
  template <typename Slot, typename Fn>
  void fill(Slot& slot, const char* what, Fn run);

  Chain<KeyCtx> key_down_, key_up_;
  Chain<ButtonCtx> button_press_, button_release_;
  Chain<MoveCtx> pointer_move_, wheel_;
  std::map<std::string, std::map<int, NamedReaction>, std::less<>> lists_;
  InputReactions single_;
  std::vector<std::string> refused_steps_, refused_reactions_;
};

// The keyboard's own steps: the stuck-injection guard, the modifier
// bookkeeping, the key-press handler, the last button press and the pointer
// position.
void router_join(RouterJoin& join);

}  // namespace quillon::keyboard
