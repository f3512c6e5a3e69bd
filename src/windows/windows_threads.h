// The window features' threads: pre-creation, pre-warm passes and the
// action-feedback pop.
// A thread of the group is joinable and counted while it runs; shutdown waits
// for the group (with a bound) and tests wait for it to be idle.
#pragma once

#include "core/thread_group.h"

namespace quillon::windows {

core::ThreadGroup& windows_threads();

}  // namespace quillon::windows
