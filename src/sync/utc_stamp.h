// The stored time form of every synced record and of the pending-change
// queue: RFC 3339 as core/rfc3339.h writes it (UTC, "+00:00", the shortest
// exact fraction). Any thread.
#pragma once

#include <string>

namespace quillon::sync {

// The current time of core::clock() in that form.
std::string utc_stamp_now();

}  // namespace quillon::sync
