// The global shortcuts of the key-press handler: after the modal key maps and
// before the typing stage, each key press is compared with the user's
// configured shortcut strings in a fixed order; the first match starts its
// action (as a hook-worker job) and swallows the key. Rows whose features
// are not part of this build keep their place as comments in the order.
// Dispatch thread, inside a routing pass.
#pragma once

#include "keyboard/shortcut.h"

namespace quillon::keyboard {

// True when a row claimed the key (swallow).
bool global_shortcuts(const KeyChord& press);

}  // namespace quillon::keyboard
