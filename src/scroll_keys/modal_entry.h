// Scroll keys as a modal mode ("scroll_keys" in the mode registry): active
// while armed; its key map is scroll_keys_map; entering arms it, leaving
// disarms it. Any thread.
#pragma once

#include <memory>

#include "keyboard/modal_mode.h"

namespace quillon::scroll_keys {

std::shared_ptr<keyboard::ModalMode> scroll_keys_modal_mode();

}  // namespace quillon::scroll_keys
