// What keys do in power-user navigation: the shortcut (toggle or hold), and
// while the mode is on and nothing it launched holds the keyboard, Escape,
// the badge digits, Tab and the dispatcher's letters; every other key is
// swallowed. Runs on the dispatch thread and only posts jobs.
#pragma once

#include <string>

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
// Key up: also ends what a press held (drag and nudge directions, the P,
// J and K latches, the scroll layer); continues.
keyboard::Verdict power_user_keys_release(keyboard::KeyCtx& c);
// The hold trigger's key is let go (the mode never came up).
void power_user_hold_clear();
// Key up "power_user_grid_releases": a digit released while the grid prompt
// is open opens its latch; while the grid is shown a digit frees its slot
// (the last one places the window), Space places the selection and R
// ends the pending selection.
// Continues.
keyboard::Verdict power_user_grid_releases(keyboard::KeyCtx& c);
// Key down "power_user_space": Space while navigating finishes a drag as a
// rectangle on the pasteboard, else marks Space held; swallowed.
keyboard::Verdict power_user_space(keyboard::KeyCtx& c);
// Pointer move: a running drag redraws (a pool job).
keyboard::Verdict power_user_drag_move(keyboard::MoveCtx& c);
// A character mirrored by the keyboard inverter's Space layer while the
// navigation holds the keyboard: I leaves a sub-state, P switches the drag,
// letters reach the dispatcher. True when taken.
bool power_user_mirrored_char(const std::string& ch, bool shift);
// Wheel and buttons: the window numbers are stale while navigating.
keyboard::Verdict power_user_windows_wheel(keyboard::MoveCtx& c);
keyboard::Verdict power_user_windows_button(keyboard::ButtonCtx& c);

}  // namespace quillon::power_user
