#include "keyboard/router_join.h"

#include <string>

namespace quillon::keyboard {

namespace {

template <typename Ctx>
std::vector<RouteStep<Ctx>> in_order(const std::map<int, RouteStep<Ctx>>& chain) {
  std::vector<RouteStep<Ctx>> out;
  out.reserve(chain.size());
  for (const auto& [order, step] : chain) out.push_back(step);
  return out;
}

std::string order_text(int order) { return std::to_string(order); }

}  // namespace

template <typename Ctx>
void RouterJoin::place(Chain<Ctx>* chain, std::string_view chain_name, int order, RouteStep<Ctx> step) {
  if (!chain) {
    refused_steps_.push_back("unknown chain \"" + std::string(chain_name) + "\" for " + std::string(step.name));
    return;
  }
  auto [at, placed] = chain->try_emplace(order, step);
  if (!placed)
    refused_steps_.push_back(std::string(chain_name) + ": order " + order_text(order) + " of " + std::string(step.name) +
                       " is taken by " + std::string(at->second.name));
}

void RouterJoin::step(std::string_view chain, int order, RouteStep<KeyCtx> step) {
  Chain<KeyCtx>* c = chain == "key_down" ? &key_down_ : chain == "key_up" ? &key_up_ : nullptr;
  place(c, chain, order, step);
}

void RouterJoin::step(std::string_view chain, int order, RouteStep<ButtonCtx> step) {
  Chain<ButtonCtx>* c = chain == "button_press" ? &button_press_ : chain == "button_release" ? &button_release_ : nullptr;
  place(c, chain, order, step);
}

void RouterJoin::step(std::string_view chain, int order, RouteStep<MoveCtx> step) {
  Chain<MoveCtx>* c = chain == "pointer_move" ? &pointer_move_ : chain == "wheel" ? &wheel_ : nullptr;
  place(c, chain, order, step);
}

void RouterJoin::reaction(std::string_view list, int order, std::string name, std::function<void()> run) {
  if (list != "transient_reset" && list != "emergency_release" && list != "watchdog_pass" && list != "idle_holds") {
    refused_reactions_.push_back("unknown reaction list \"" + std::string(list) + "\" for " + name);
    return;
  }
  auto& reactions = lists_[std::string(list)];
  auto [at, placed] = reactions.try_emplace(order, NamedReaction{name, std::move(run)});
  if (!placed)
    refused_reactions_.push_back(std::string(list) + ": order " + order_text(order) + " of " + name + " is taken by " +
                       at->second.first);
}

template <typename Slot, typename Fn>
void RouterJoin::fill(Slot& slot, const char* what, Fn run) {
  if (slot) {
    refused_reactions_.push_back(std::string(what) + ": filled twice");
    return;
  }
  slot = std::move(run);
}

void RouterJoin::modifiers_changed(std::function<void(const HookState&)> run) {
  fill(single_.modifiers_changed, "modifiers_changed", std::move(run));
}
void RouterJoin::pass_begin(std::function<void(const HookState&)> run) {
  fill(single_.pass_begin, "pass_begin", std::move(run));
}
void RouterJoin::shift_pressed(std::function<void(HookState&, bool left)> run) {
  fill(single_.shift_pressed, "shift_pressed", std::move(run));
}
void RouterJoin::control_released(std::function<void()> run) {
  fill(single_.control_released, "control_released", std::move(run));
}
void RouterJoin::control_withheld(std::function<bool()> run) {
  fill(single_.control_withheld, "control_withheld", std::move(run));
}
void RouterJoin::dual_press(std::function<bool(ButtonCtx&)> run) {
  fill(single_.dual_press, "dual_press", std::move(run));
}

RouteChains RouterJoin::chains() const {
  RouteChains c;
  c.key_down = in_order(key_down_);
  c.key_up = in_order(key_up_);
  c.button_press = in_order(button_press_);
  c.button_release = in_order(button_release_);
  c.pointer_move = in_order(pointer_move_);
  c.wheel = in_order(wheel_);
  c.refused = refused_steps_;
  return c;
}

InputReactions RouterJoin::reactions() const {
  InputReactions r = single_;
  auto list = [this](std::string_view name) {
    std::vector<NamedReaction> out;
    if (auto it = lists_.find(name); it != lists_.end())
      for (const auto& [order, reaction] : it->second) out.push_back(reaction);
    return out;
  };
  r.transient_reset = list("transient_reset");
  r.emergency_release = list("emergency_release");
  r.watchdog_pass = list("watchdog_pass");
  r.idle_holds = list("idle_holds");
  r.refused = refused_reactions_;
  return r;
}

std::vector<std::string> RouterJoin::refused() const {
  std::vector<std::string> out = refused_steps_;
  out.insert(out.end(), refused_reactions_.begin(), refused_reactions_.end());
  return out;
}

void router_join(RouterJoin& join) {
  join.step("key_down", 2600, {"stuck_injection_guard", stuck_injection_guard});
  join.step("key_down", 2900, {"modifier_bookkeeping", modifier_bookkeeping_down});
  join.step("key_down", 3200, {"key_press_handler", key_press_handler});
  join.step("key_up", 2500, {"modifier_bookkeeping", modifier_bookkeeping_up});
  join.step("button_press", 1800, {"any_other_press", any_other_press});
  join.step("pointer_move", 100, {"pointer_position", store_pointer});
}

}  // namespace quillon::keyboard
