// The radial menu as a modal mode ("radial_menu" in the mode registry):
// active while it is shown. It answers the key-press handler's
// two rows for it (Escape while shown, its hold-or-toggle shortcut), and
// its router steps reach it through the registry: the hold key's release,
// the buttons while shown, the hover on pointer moves. Entering shows it at
// the pointer; leaving hides it.
// The steps run on the dispatch thread; the rest on any thread.
#pragma once

#include <memory>

#include "keyboard/modal_mode.h"
#include "keyboard/route_steps.h"
#include "radial_menu/radial_menu.h"

namespace quillon::radial_menu {

inline constexpr char kRadialModeName[] = "radial_menu";

std::shared_ptr<keyboard::ModalMode> radial_menu_modal_mode(RadialPorts ports);
// The menu behind the registered mode, or null when it is not registered.
RadialMenu* radial_menu_registered();

// The transient-input reset: the hold key and the closed-while-held mark.
void radial_menu_keys_reset();

// Router steps.
keyboard::Verdict radial_hold_release_step(keyboard::KeyCtx& c);   // key up "radial_hold_release"
keyboard::Verdict radial_buttons_step(keyboard::ButtonCtx& c);     // button press "radial_menu"
keyboard::Verdict radial_hover_step(keyboard::MoveCtx& c);         // pointer move "radial_menu_hover"

}  // namespace quillon::radial_menu
