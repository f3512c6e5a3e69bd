// The window picker as a modal mode ("window_picker" in the mode registry,
// an overlay): active while the picker is open; its key map is
// window_picker_key_map; a character the Space layer mirrors is typed into
// it; entering opens it and leaving closes it (hook jobs with the global
// application handle). Any thread.
#pragma once

#include <memory>

#include "keyboard/modal_mode.h"

namespace quillon::window_picker {

std::shared_ptr<keyboard::ModalMode> window_picker_modal_mode();

}  // namespace quillon::window_picker
