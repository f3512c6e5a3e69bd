// The focus feature's steps in the event router.
//
// focus_block_screen (first on key down and key up, second on button press
// and release): while the block screen is locked, input the system did not
// inject itself is withheld from the system. Every button press and release
// is withheld; every key while another application is frontmost, and while
// this application is frontmost only Option, Command, Escape, F4 and Tab, so
// the block screen still receives typing but cannot be switched or closed
// away.
//
// absolute_focus_shortcut (key down): a press matching `absoluteFocusShortcut`
// while `absoluteFocusEnabled` posts the toggle to the hook's worker pool and
// is swallowed; the toggle runs with the application handle of the focus
// parts.
//
// Dispatch thread; the steps never block.
#pragma once

#include "keyboard/route_steps.h"

namespace quillon::focus {

keyboard::Verdict focus_block_screen_key(keyboard::KeyCtx& c);
keyboard::Verdict focus_block_screen_button(keyboard::ButtonCtx& c);
keyboard::Verdict absolute_focus_shortcut_step(keyboard::KeyCtx& c);

// Whether the block screen withholds this key (given who is frontmost).
bool block_screen_withholds(platform::macos::Key key, bool own_app_frontmost);

}  // namespace quillon::focus
