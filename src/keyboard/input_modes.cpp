#include "keyboard/input_modes.h"

#include <mutex>

#include "core/console.h"
#include "keyboard/hook_state.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/input_reactions.h"
#include "keyboard/keyboard_parts.h"
#include "keyboard/route_steps.h"
#include "platform/macos/inject/synthetic_modifiers.h"

namespace quillon::keyboard {

namespace {
thread_local int t_routing_depth = 0;
thread_local core::SteadyTime t_routed_event_time{};

void throttle_reset() {
  if (const auto& reset = keyboard_parts().throttle_reset) reset();
}
}  // namespace

bool in_routing_pass() { return t_routing_depth > 0; }
RoutingPassScope::RoutingPassScope() { ++t_routing_depth; }
RoutingPassScope::~RoutingPassScope() { --t_routing_depth; }

core::SteadyTime routed_event_time() { return event_time_or_now(t_routed_event_time); }
RoutedEventTimeScope::RoutedEventTimeScope(core::SteadyTime happened) : previous_(t_routed_event_time) {
  t_routed_event_time = happened;
}
RoutedEventTimeScope::~RoutedEventTimeScope() { t_routed_event_time = previous_; }

void reset_transient_input_state() {
  // The features' holds first (the shield's bookkeeping before the
  // brutaloid's chord), then the held modifiers.
  input_reactions_run(input_reactions().transient_reset);
  auto* s = hook_shared();
  if (!s) return;
  // Inside a routing pass (the genius trigger) this thread already holds the
  // state lock; any other caller takes it.
  std::unique_lock<std::mutex> lk;
  if (!in_routing_pass()) lk = std::unique_lock(s->lock);
  HookState& st = s->state;
  st.ctrl_held = st.alt_held = st.shift_held = st.cmd_held = st.space_held = false;
  st.modifier_at.reset();
  if (lk.owns_lock()) lk.unlock();
  throttle_reset();
}

void both_shift_emergency_release(HookState& st) {
  core::print_out("[Emergency] Both Shift keys detected - releasing all modifiers");
  st.ctrl_held = st.alt_held = st.shift_held = st.cmd_held = false;
  st.modifier_at.reset();
  st.shift_left_at.reset();
  st.shift_right_at.reset();
  throttle_reset();
  st.left_held = st.right_held = false;
  // The prettify hold (cancelled), the shield, the inverter, the remapping
  // hold, the brutaloid's chord and holds, the gesture capture, the tether
  // drop, the key layers.
  input_reactions_run(input_reactions().emergency_release);
  hook_worker_post(platform::macos::synthetic_modifiers_emergency_release);
  if (const auto& changed = input_reactions().modifiers_changed) changed(st);
}

}  // namespace quillon::keyboard
