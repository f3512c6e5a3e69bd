// Whether any of the left, right and centre mouse buttons is down, as the
// system's combined input state reports it. Any thread.
#pragma once

namespace quillon::platform::macos {

bool pointer_buttons_down();

}  // namespace quillon::platform::macos
