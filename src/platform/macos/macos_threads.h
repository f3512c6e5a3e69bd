// The platform layer's short-lived threads: the Accessibility switch for a
// browser, the text-recognition probe, the screenshot flash and the caps-lock
// indicator.
// A thread of the group is joinable and counted while it runs; shutdown waits
// for the group (with a bound) and tests wait for it to be idle.
#pragma once

#include "core/thread_group.h"

namespace quillon::platform::macos {

core::ThreadGroup& macos_threads();

}  // namespace quillon::platform::macos
