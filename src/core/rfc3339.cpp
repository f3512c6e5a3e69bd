#include "core/rfc3339.h"

#include <chrono>

#include <fmt/format.h>

namespace quillon::core {

namespace {

using namespace std::chrono;

constexpr int64_t kNanosPerSecond = 1'000'000'000;

bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

Rfc3339Time Rfc3339Time::from_wall(WallTime t) {
  int64_t ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  int64_t secs = ns / kNanosPerSecond;
  int64_t rest = ns % kNanosPerSecond;
  if (rest < 0) {
    rest += kNanosPerSecond;
    --secs;
  }
  return {secs, static_cast<uint32_t>(rest)};
}

Rfc3339Time Rfc3339Time::from_unix_ms(int64_t ms) {
  int64_t secs = ms / 1000;
  int64_t rest = ms % 1000;
  if (rest < 0) {
    rest += 1000;
    --secs;
  }
  return {secs, static_cast<uint32_t>(rest * 1'000'000)};
}

WallTime Rfc3339Time::wall() const {
  return WallTime{} + duration_cast<WallTime::duration>(seconds{unix_seconds} + nanoseconds{nanos});
}

int64_t Rfc3339Time::unix_ms() const { return unix_seconds * 1000 + nanos / 1'000'000; }

std::optional<Rfc3339Time> parse_rfc3339_time(std::string_view s) {
  int y, mo, d, h, mi, sec;
  if (s.size() < 19 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, h) ||
      s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, sec))
    return std::nullopt;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok() || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  size_t pos = 19;
  uint32_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    size_t start = ++pos;
    int scale = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (scale < 9) {
        nanos = nanos * 10 + static_cast<uint32_t>(s[pos] - '0');
        ++scale;
      }
      ++pos;
    }
    if (pos == start) return std::nullopt;
    for (; scale < 9; ++scale) nanos *= 10;
  }
  if (pos >= s.size()) return std::nullopt;
  minutes offset{0};
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om) ||
        oh > 23 || om > 59)
      return std::nullopt;
    offset = hours{oh} + minutes{om};
    if (s[pos] == '-') offset = -offset;
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  auto local = sys_days{ymd} + hours{h} + minutes{mi} + seconds{sec};
  return Rfc3339Time{(local - offset).time_since_epoch().count(), nanos};
}

std::optional<WallTime> parse_rfc3339(std::string_view text) {
  auto t = parse_rfc3339_time(text);
  if (!t) return std::nullopt;
  return t->wall();
}

std::string format_rfc3339(Rfc3339Time t, Fraction fraction) {
  sys_seconds at{seconds{t.unix_seconds}};
  auto day = floor<days>(at);
  year_month_day ymd{day};
  hh_mm_ss<seconds> hms{at - day};
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  const uint32_t ns = t.nanos;
  if (fraction == Fraction::Nanos) out += fmt::format(".{:09}", ns);
  else if (ns % 1'000'000 == 0 && ns != 0) out += fmt::format(".{:03}", ns / 1'000'000);
  else if (ns % 1'000 == 0 && ns != 0) out += fmt::format(".{:06}", ns / 1'000);
  else if (ns != 0) out += fmt::format(".{:09}", ns);
  return out + "+00:00";
}

std::string format_rfc3339(WallTime t, Fraction fraction) {
  return format_rfc3339(Rfc3339Time::from_wall(t), fraction);
}

}  // namespace quillon::core
