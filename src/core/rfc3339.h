// RFC 3339 date-time texts, the one place that reads and writes them.
//
// Read: "YYYY-MM-DD", then "T", "t" or a space, then "HH:MM:SS" (23:59:60, a
// leap second, reads as the following second), an optional fraction of any
// length (digits below a nanosecond dropped), and the offset "Z", "z" or
// +hh:mm / -hh:mm. Anything else, or anything after the offset, does not read.
//
// Written: UTC, "YYYY-MM-DDTHH:MM:SS", the fraction the caller asks for, then
// "+00:00" (never "Z"). The stored form of every synced record, the session's
// verification time and the references documents is `Fraction::Shortest`.
//
// Times are kept as whole seconds and nanoseconds, so the years 0000 to 9999
// all fit (a WallTime holds only about 1678 to 2262). Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"

namespace quillon::core {

struct Rfc3339Time {
  int64_t unix_seconds = 0;
  uint32_t nanos = 0;  // 0 .. 999'999'999, after unix_seconds

  static Rfc3339Time from_wall(WallTime t);
  static Rfc3339Time from_unix_ms(int64_t ms);
  WallTime wall() const;
  // Milliseconds since the epoch, rounded down.
  int64_t unix_ms() const;
};

enum class Fraction {
  Shortest,  // none when zero, else 3, 6 or 9 digits: the fewest that hold it exactly
  Nanos,     // always 9 digits
};

std::optional<Rfc3339Time> parse_rfc3339_time(std::string_view text);
// The same as a wall-clock time point.
std::optional<WallTime> parse_rfc3339(std::string_view text);

std::string format_rfc3339(Rfc3339Time t, Fraction fraction = Fraction::Shortest);
std::string format_rfc3339(WallTime t, Fraction fraction = Fraction::Shortest);

}  // namespace quillon::core
