#include "sync/utc_stamp.h"

#include "core/clock.h"
#include "core/rfc3339.h"

namespace quillon::sync {

std::string utc_stamp_now() { return core::format_rfc3339(core::clock().utc_now()); }

}  // namespace quillon::sync
