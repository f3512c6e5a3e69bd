// Modal editing as a modal mode ("madness" in the mode registry, a layer):
// active while the mode runs; it collects text while its parser is in a
// query state; keys handed to it go through the modes' serial channel in
// order with the typed ones; its "hold" trigger's key released ends it.
// Enter and exit are the hook's jobs (global application handle). Any thread.
#pragma once

#include <memory>

#include "keyboard/modal_mode.h"

namespace quillon::madness {

std::shared_ptr<keyboard::ModalMode> madness_modal_mode();

}  // namespace quillon::madness
