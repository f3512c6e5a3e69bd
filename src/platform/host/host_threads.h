// The host model's short-lived threads: the opener's reaper, injected input
// and the panic test.
// A thread of the group is joinable and counted while it runs; shutdown waits
// for the group (with a bound) and tests wait for it to be idle.
#pragma once

#include "core/thread_group.h"

namespace quillon::platform::host {

core::ThreadGroup& host_threads();

}  // namespace quillon::platform::host
