// The chord engine's reaction to a mode taking the keyboard as a layer or
// giving it back: a pending chord is forgotten, so keys held into the mode
// never fire a chord inside it or after it. Joins the mode registry's
// reactions through the start-up wiring.
#pragma once

#include "keyboard/modal_mode.h"

namespace quillon::chords {

keyboard::ModeReaction chords_mode_reaction();

}  // namespace quillon::chords
