#include "keyboard/input_modes.h"

#include <mutex>

#include "keyboard/accent_hold.h"
#include "keyboard/brutaloid.h"
#include "keyboard/empowered_alt.h"
#include "keyboard/hook_state.h"
#include "keyboard/indicators.h"
#include "keyboard/keyboard_parts.h"
#include "keyboard/key_layers.h"
#include "keyboard/key_substitutions.h"
#include "platform/macos/inject/synthetic_input.h"
#include "vault/autologin_shield.h"

namespace quillon::keyboard {

namespace {
thread_local int t_routing_depth = 0;
}  // namespace

std::atomic<bool>& inverter_active() {
  static std::atomic<bool> a{false};
  return a;
}

bool in_routing_pass() { return t_routing_depth > 0; }
RoutingPassScope::RoutingPassScope() { ++t_routing_depth; }
RoutingPassScope::~RoutingPassScope() { --t_routing_depth; }

bool injecting() { return platform::macos::synthetic_input_state().active.load(); }

void reset_transient_input_state() {
  // Pending timers give up: the accent hold's generation moves on.
  accent_generation().fetch_add(1);
  inverter_active() = false;
  accent_replaced() = false;
  accent_hold_record(std::nullopt, false);
  key_layers_reset();
  inverter_space_reset();
  empowered_alt_reset();
  // The shield's bookkeeping first, then the brutaloid's chord.
  vault::shield_state_reset();
  brutaloid_external_reset();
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
  tab_eol_indicator_reset();
  if (const auto& reset = keyboard_parts().throttle_reset) reset();
}

}  // namespace quillon::keyboard
