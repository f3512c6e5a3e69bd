#include "monitor/monitor_unavailable.h"

namespace quillon::monitor {

core::Status monitor_handling_unavailable() { return core::err(kMonitorHandlingUnavailable); }

}  // namespace quillon::monitor
