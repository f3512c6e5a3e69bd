// The stored time form of every synced record and of the pending-change
// queue: RFC 3339 as core/rfc3339.h writes it (UTC, "+00:00", the shortest
// exact fraction). Any thread.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>

namespace quillon::sync {

// The current time of core::clock() in that form.
std::string utc_stamp_now();

// A time later than every one of `others` that reads as a time: now, or one
// millisecond past the latest of them. A kind's cloud time is taken this way
// at each write, so no time ever stands for two different cloud copies.
std::string utc_stamp_after(std::initializer_list<std::optional<std::string>> others);

}  // namespace quillon::sync
