// The image paster's steps in the router's chains (joined by the start-up
// wiring): Escape cancels an armed paster (key down, before the key-press
// handler), a right click cancels and a double click pastes (button press),
// and the overlay follows the pointer (pointer move). The steps only read and
// change the paster's state; every window call and the paste run on the
// hook-worker pool, never on the dispatch thread under the state lock.
#pragma once

#include "keyboard/route_steps.h"

namespace quillon::image_paster {

keyboard::Verdict image_paster_escape_step(keyboard::KeyCtx& c);
keyboard::Verdict image_paster_click_step(keyboard::ButtonCtx& c);
keyboard::Verdict image_paster_overlay_step(keyboard::MoveCtx& c);

}  // namespace quillon::image_paster
