// The short-lived threads of tether's push, inbox, indicators and drop
// (push workers, indicator refreshes, the "tether-inbox" expiry thread, the
// drop and the third-click watcher), in one group so shutdown and tests can
// wait for them. Any thread; a thread of the group never waits for it.
#pragma once

#include "core/thread_group.h"

namespace quillon::tether {

core::ThreadGroup& tether_work_threads();

}  // namespace quillon::tether
