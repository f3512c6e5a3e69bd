#include "login_shield/login_shield.h"

#include "keyboard/input_modes.h"
#include "vault/autologin_shield.h"

namespace quillon::login_shield {

// The keyboard's vocabulary: keys, router steps, the hook's state and jobs.
using namespace keyboard;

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

}  // namespace quillon::login_shield
