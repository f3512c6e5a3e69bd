// What the router's own bookkeeping and the keyboard's resets call in the
// keyboard's features: the modifier overlay when the held modifiers change
// (and at the start of a routing pass), Caps Lock's double tap of Shift,
// Remember's Control release and dual click, the selection job's hold on
// Control, and four ordered lists — the transient-input reset
// (reset_transient_input_state), the emergency release of both Shift keys
// (both_shift_emergency_release), the input watchdog's pass and the mode
// holds let go when the pointer rests. One registry, filled before the listener starts from the
// reactions each feature registers at its place (keyboard/router_join.h);
// input_reactions_missing() names what was refused and which single
// reactions are absent ("dual_press", "control_withheld"); start-up reports
// it at ERROR.
// Until set, the router only keeps its own state.
// Set at start-up (and per test); read without a lock from any thread.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "keyboard/route_steps.h"

namespace quillon::keyboard {

using NamedReaction = std::pair<std::string, std::function<void()>>;

struct InputReactions {
  // The held modifiers (or an input mode shown beside them) changed; and a
  // routing pass begins (synthetic input may have ended since the last).
  // Dispatch thread, state lock held.
  std::function<void(const HookState&)> modifiers_changed, pass_begin;
  // A Shift press (left or right), after the router noted it.
  std::function<void(HookState&, bool left)> shift_pressed;
  // The Control key released.
  std::function<void()> control_released;
  // A Control press is withheld from applications (after the router noted
  // it) while this answers true: an empowered-mouse selection is posting its
  // keys.
  std::function<bool()> control_withheld;
  // Both buttons held, this press last: true swallows it (before the
  // pointer throttle's dual press).
  std::function<bool(ButtonCtx&)> dual_press;
  // Held modifiers, pending holds and indicators back to rest, in order
  // (any thread, outside the state lock).
  std::vector<NamedReaction> transient_reset;
  // Both Shift keys: every hold and chord state lets go, in order (dispatch
  // thread, state lock held; the reactions never take it).
  std::vector<NamedReaction> emergency_release;
  // The input watchdog's pass, in order (its own thread).
  std::vector<NamedReaction> watchdog_pass;
  // The pointer came to rest with no modal mode up: the mode holds whose
  // mode never came up let go, in order (dispatch thread, state lock held;
  // the reactions never take it).
  std::vector<NamedReaction> idle_holds;
  // Registrations refused while the reactions were put together.
  std::vector<std::string> refused;
};

void input_reactions_set(InputReactions reactions);
const InputReactions& input_reactions();
// Runs the reactions of one list in order.
void input_reactions_run(const std::vector<NamedReaction>& list);
// The refused registrations and the single reactions that are absent.
std::vector<std::string> input_reactions_missing();

}  // namespace quillon::keyboard
