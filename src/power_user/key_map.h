// What keys do in power-user navigation: the shortcut (toggle or hold), and
// while the mode is on and nothing it launched holds the keyboard, Escape,
// the badge digits, Tab and the dispatcher's letters; every other key is
// swallowed. Runs on the dispatch thread and only posts jobs.
#pragma once

#include "keyboard/hook_key_press.h"
#include "keyboard/route_steps.h"
#include "settings/settings.h"

namespace quillon::power_user {

// True when the key was claimed (swallowed).
bool power_user_key_map(const keyboard::KeyPressArgs& a, const settings::Settings& s);
// Before every map: an Escape while a launched mode holds the keyboard
// marks that the navigation should end with it.
void power_user_note_escape(const keyboard::KeyPressArgs& a);
// Key up: releasing the "hold" trigger's key leaves the mode (swallowed).
keyboard::Verdict power_user_keys_release(keyboard::KeyCtx& c);

}  // namespace quillon::power_user
