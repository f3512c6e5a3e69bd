#include "sync/utc_stamp.h"

#include <chrono>

#include <fmt/format.h>

namespace quillon::sync {

std::string format_utc_stamp(core::WallTime t) {
  using namespace std::chrono;
  auto ns_total = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  int64_t secs = ns_total / 1'000'000'000;
  int64_t ns = ns_total % 1'000'000'000;
  if (ns < 0) {
    ns += 1'000'000'000;
    --secs;
  }
  auto day = floor<days>(sys_seconds{seconds{secs}});
  year_month_day ymd{day};
  hh_mm_ss<seconds> hms{sys_seconds{seconds{secs}} - day};
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  if (ns != 0) {
    std::string frac = fmt::format("{:09}", ns);
    size_t digits = 9;
    if (ns % 1'000'000 == 0) digits = 3;
    else if (ns % 1'000 == 0) digits = 6;
    out += '.';
    out.append(frac, 0, digits);
  }
  out += "+00:00";
  return out;
}

std::string utc_stamp_now() { return format_utc_stamp(core::clock().utc_now()); }

}  // namespace quillon::sync
