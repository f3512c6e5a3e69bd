// The paste chord: Command-V posted once as the system's own input, with the
// injecting-synthetic-input state raised around it unless a caller already
// raised it (then it is left raised). Any thread.
#pragma once

#include "core/result.h"

namespace quillon::platform::macos {

// Logs "paste chord: method=cmd_v" at DEBUG under "expansion", then posts
// key code 9 with the Command flag and yields the processor to the input
// pipeline that delivers it; answers the posting error.
core::Status send_paste_chord();

}  // namespace quillon::platform::macos
