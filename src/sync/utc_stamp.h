// The stored time form of every synced record and of the pending-change
// queue: UTC, "YYYY-MM-DDTHH:MM:SS", then "." and 3, 6 or 9 fraction digits
// (the fewest that hold the nanoseconds exactly; none when they are zero),
// then "+00:00". Pure; any thread.
#pragma once

#include <string>

#include "core/clock.h"

namespace quillon::sync {

std::string format_utc_stamp(core::WallTime t);
// The current time of core::clock() in that form.
std::string utc_stamp_now();

}  // namespace quillon::sync
