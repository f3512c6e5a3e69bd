// What keys do while element hints are up, and the shortcut that starts
// them: the hints map of the key-press handler's modal maps. Runs on the
// dispatch thread and only posts jobs.
#pragma once

#include "keyboard/hook_key_press.h"
#include "settings/settings.h"

namespace quillon::element_hints {

// True when the key was claimed (swallowed). Skipped while hints are off in
// the settings.
bool element_hints_key_map(const keyboard::KeyPressArgs& a, const settings::Settings& s);

// Whether the first Space of this activation started the see-through peek.
bool element_hints_peek_started();
void element_hints_peek_reset();
// A Space release: ends the peek ("element-hints-peek-end").
void element_hints_space_released();

}  // namespace quillon::element_hints
