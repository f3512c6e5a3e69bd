// The shell's short-lived threads: the updater, dialogs and the browser launch.
// A thread of the group is joinable and counted while it runs; shutdown waits
// for the group (with a bound) and tests wait for it to be idle.
#pragma once

#include "core/thread_group.h"

namespace quillon::shell {

core::ThreadGroup& shell_threads();

}  // namespace quillon::shell
