// Element hints as a modal mode ("element_hints" in the mode registry, an
// overlay): active while hints are up; its key map is element_hints_key_map;
// a character the Space layer mirrors types a label; a Space release ends
// the see-through peek. The mode that launches hints asks it to prepare:
// warm (the worker and the overlay), read or refresh (the walk of the
// window in front, ahead of the entry), cancel, and the trigger key's
// press. Entering activates hints and leaving clears them (global
// application handle). Any thread.
#pragma once

#include <memory>

#include "keyboard/modal_mode.h"

namespace quillon::element_hints {

std::shared_ptr<keyboard::ModalMode> element_hints_modal_mode();

}  // namespace quillon::element_hints
