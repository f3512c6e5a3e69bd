// The expansion switch from the keyboard: the shortcut's job flips the
// process-wide expansion-disabled flag (expansion/expansion_switch.h), says
// so on standard output, saves `expansionDisabled`, brings the tray and
// window icons in line and announces "expansion-disabled-changed" with the
// new value to every window. Runs on the hook-worker pool.
#pragma once

namespace quillon::keyboard {

// Answers the new value (true: expansion disabled).
bool expansion_toggle_from_hook();

}  // namespace quillon::keyboard
