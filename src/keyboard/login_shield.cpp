#include "keyboard/login_shield.h"

#include "core/console.h"
#include "keyboard/accent_hold.h"
#include "keyboard/brutaloid.h"
#include "keyboard/empowered_alt.h"
#include "keyboard/halfqwerty.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/input_modes.h"
#include "keyboard/key_layers.h"
#include "keyboard/key_substitutions.h"
#include "keyboard/keyboard_parts.h"
#include "keyboard/modifier_overlay.h"
#include "platform/macos/inject/synthetic_modifiers.h"
#include "vault/autologin_shield.h"

namespace quillon::keyboard {

namespace mac = platform::macos;

Verdict login_shield_key_step(KeyCtx& c) {
  if (!vault::autologin_shield_active()) return Verdict::Continue;
  if (vault::autologin_shield_key_press(c.key).emergency_release) both_shift_emergency_release(c.st);
  return Verdict::Swallow;
}

Verdict login_shield_button_step(ButtonCtx& c) {
  if (!vault::autologin_shield_active()) return Verdict::Continue;
  vault::autologin_shield_button_press(c.button);
  return Verdict::Swallow;
}

Verdict shield_aftermath_key_step(KeyCtx& c) {
  return vault::autologin_shield_key_release(c.key) ? Verdict::Swallow : Verdict::Continue;
}

Verdict shield_aftermath_button_step(ButtonCtx& c) {
  return vault::autologin_shield_button_release(c.button) ? Verdict::Swallow : Verdict::Continue;
}

void both_shift_emergency_release(HookState& st) {
  core::print_out("[Emergency] Both Shift keys detected - releasing all modifiers");
  st.ctrl_held = st.alt_held = st.shift_held = st.cmd_held = false;
  st.modifier_at.reset();
  st.shift_left_at.reset();
  st.shift_right_at.reset();
  // The key-press handler's prettify hold joins here with auto-prettify's
  // hold capture (not built: the handler records no hold key yet).
  vault::shield_state_reset();
  inverter_active().store(false);
  empowered_alt_reset();
  if (const auto& reset = keyboard_parts().throttle_reset) reset();
  st.left_held = st.right_held = false;
  mode_holds_clear();
  accent_generation().fetch_add(1);
  accent_replaced() = false;
  accent_hold_record(std::nullopt, false);
  const bool halfqwerty_on = inverter_space_state().hq_active.load();
  inverter_space_reset();
  brutaloid_external_reset();
  key_layers_reset();
  // Gesture capture and tether drops join here with their features.
  if (halfqwerty_on) hook_worker_post(halfqwerty_tint_window_hide);
  hook_worker_post(mac::synthetic_modifiers_emergency_release);
  modifier_overlay_refresh_from(st);
}

}  // namespace quillon::keyboard
