#include "keyboard/input_reactions.h"

#include <atomic>

namespace quillon::keyboard {

namespace {

// Replaced reactions are kept: a routing pass may still hold the old ones.
std::atomic<const InputReactions*> g_reactions{new InputReactions()};

}  // namespace

void input_reactions_set(InputReactions reactions) {
  g_reactions.store(new InputReactions(std::move(reactions)), std::memory_order_release);
}

const InputReactions& input_reactions() { return *g_reactions.load(std::memory_order_acquire); }

void input_reactions_run(const std::vector<NamedReaction>& list) {
  for (const auto& [name, fn] : list)
    if (fn) fn();
}

std::vector<std::string> input_reactions_missing() {
  const InputReactions& r = input_reactions();
  std::vector<std::string> out = r.refused;
  if (!r.modifiers_changed) out.emplace_back("modifiers_changed");
  if (!r.pass_begin) out.emplace_back("pass_begin");
  if (!r.shift_pressed) out.emplace_back("shift_pressed");
  if (!r.control_released) out.emplace_back("control_released");
  if (!r.dual_press) out.emplace_back("dual_press");
  if (!r.control_withheld) out.emplace_back("control_withheld");
  return out;
}

}  // namespace quillon::keyboard
