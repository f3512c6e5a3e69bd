#include "sync/utc_stamp.h"

#include "core/clock.h"
#include "core/rfc3339.h"

namespace quillon::sync {

std::string utc_stamp_now() { return core::format_rfc3339(core::clock().utc_now()); }

std::string utc_stamp_after(std::initializer_list<std::optional<std::string>> others) {
  core::WallTime t = core::clock().utc_now();
  for (const auto& o : others)
    if (o)
      if (auto w = core::parse_rfc3339(*o); w && *w >= t) t = *w + std::chrono::milliseconds(1);
  return core::format_rfc3339(t);
}

}  // namespace quillon::sync
