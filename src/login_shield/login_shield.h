// The router's side of the automatic login's shield. While the shield is up (vault/autologin_shield.h) every key and
// button press is swallowed and remembered, so that its release is swallowed
// too, even after the shield came down. Escape or both Shift keys stop the
// login (the emergency release, input_modes.h).
// Dispatch thread, inside a routing pass (the state lock held).
#pragma once

#include "keyboard/route_steps.h"

namespace quillon::login_shield {

// Key down and button press "login_shield"; key up and button release
// "shield_aftermath".
keyboard::Verdict login_shield_key_step(keyboard::KeyCtx& c);
keyboard::Verdict login_shield_button_step(keyboard::ButtonCtx& c);
keyboard::Verdict shield_aftermath_key_step(keyboard::KeyCtx& c);
keyboard::Verdict shield_aftermath_button_step(keyboard::ButtonCtx& c);

}  // namespace quillon::login_shield
