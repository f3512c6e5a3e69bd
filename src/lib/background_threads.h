// The process's background threads at exit: start-up's own threads (the
// start-up workers, window pre-creation, the thumbnail backfill) belong to
// startup_thread_group(), and every module's thread group is waited for by
// background_threads_stop() with one bound for all, so the end of the run
// never leaves a thread nobody owns. Each group is told to stop first, which
// ends its threads' clock sleeps and timed waits, so an idle program ends at
// once. A group still busy at the bound is logged (target "shutdown") and
// left to end with the process. (The loopback
// servers' threads end when their owners stop them.)
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "core/thread_group.h"

namespace quillon::lib {

inline constexpr std::chrono::milliseconds kShutdownWait{3000};

core::ThreadGroup& startup_thread_group();

// Waits for every group for at most `limit` in all; answers the names of the
// groups still busy afterwards.
std::vector<std::string> background_threads_stop(std::chrono::milliseconds limit = kShutdownWait);

}  // namespace quillon::lib
