// RFC 3339 date-time texts: reading any valid form ("2026-12-14T18:54:32Z",
// "2026-12-14t18:54:32.5+02:00", lower-case separators, any fraction length)
// into a UTC time point, and writing the stored form (UTC, offset "+00:00",
// 0, 3, 6 or 9 fraction digits as needed). Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"

namespace quillon::core {

// None when the text is not a complete RFC 3339 date-time (a leap second,
// 23:59:60, is read as the following second).
std::optional<core::WallTime> parse_rfc3339(std::string_view text);

std::string format_rfc3339(core::WallTime t);

}  // namespace quillon::core
