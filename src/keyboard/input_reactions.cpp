#include "keyboard/input_reactions.h"

#include <algorithm>
#include <atomic>

namespace quillon::keyboard {

namespace {

// Replaced reactions are kept: a routing pass may still hold the old ones.
std::atomic<const InputReactions*> g_reactions{new InputReactions()};

// What the features built so far must have registered, list by list.
struct Required {
  const char* list;
  std::vector<NamedReaction> InputReactions::*member;
  std::vector<const char*> names;
};
const std::vector<Required>& required() {
  static const std::vector<Required> r = {
      {"transient_reset",
       &InputReactions::transient_reset,
       {"inverter", "key_layers", "empowered_alt", "login_shield", "brutaloid", "radial_menu", "tab_eol", "gestures"}},
      {"emergency_release",
       &InputReactions::emergency_release,
       {"login_shield", "inverter", "empowered_alt", "brutaloid", "gestures", "tether_drop", "key_layers"}},
      {"watchdog_pass",
       &InputReactions::watchdog_pass,
       {"cursor_follower", "login_shield", "gestures", "reposition_grid", "block_screen", "inverter"}},
  };
  return r;
}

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
  std::vector<std::string> out;
  if (!r.modifiers_changed) out.emplace_back("modifiers_changed");
  if (!r.pass_begin) out.emplace_back("pass_begin");
  if (!r.shift_pressed) out.emplace_back("shift_pressed");
  if (!r.control_released) out.emplace_back("control_released");
  if (!r.dual_press) out.emplace_back("dual_press");
  for (const auto& req : required()) {
    const auto& list = r.*(req.member);
    for (const char* name : req.names) {
      bool present = std::any_of(list.begin(), list.end(),
                                 [&](const NamedReaction& n) { return n.first == name && n.second; });
      if (!present) out.push_back(std::string(req.list) + ": " + name);
    }
  }
  return out;
}

}  // namespace quillon::keyboard
