// The process-wide modifier-overlay flag: whether the held-modifier bar is
// shown. The keyboard listener copies `modifierOverlayEnabled` into it when it
// starts; the overlay reads it on every modifier change. Any thread, lock-free.
#pragma once

#include <atomic>

namespace quillon::settings {

std::atomic<bool>& modifier_overlay_flag();

}  // namespace quillon::settings
