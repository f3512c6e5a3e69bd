// The paste chord: Command-V (key code 9 with the Command flag) posted once as
// the system's own marked input, with the injecting state raised around it
// unless the caller already raised it. Any thread.
#pragma once

#include "core/result.h"

namespace quillon::platform::macos {

// Logs "paste chord: method=cmd_v" (DEBUG, "expansion"), then posts the chord;
// the error is the posting error.
core::Status send_paste_chord();

}  // namespace quillon::platform::macos
