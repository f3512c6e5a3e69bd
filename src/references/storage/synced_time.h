// The time texts of the synced references documents: RFC 3339 in UTC.
//
// Written: "YYYY-MM-DDTHH:MM:SS", then "." and three digits of milliseconds
// only when they are not zero, then "+00:00" (never "Z"). A time outside the
// years 0000 to 9999 is written as the current time.
// Read: date and time separated by "T", "t" or a space, seconds with an
// optional fraction of any length (digits below a millisecond dropped), the
// offset "Z", "z" or +hh:mm / -hh:mm; converted to UTC milliseconds. A text
// that does not parse reads as the current time.
//
// Pure apart from the clock; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::references {

std::string synced_time_text(int64_t unix_ms);
int64_t synced_time_ms(std::string_view text);

// The parse alone: none for a text that is not such a date-time.
std::optional<int64_t> parse_synced_time(std::string_view text);

}  // namespace quillon::references
