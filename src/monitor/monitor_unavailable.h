// The platform's display switch (apply a monitor profile, restore every
// display): not available on this platform, so every apply and restore ends
// in the error kMonitorHandlingUnavailable. Any thread.
#pragma once

#include "core/result.h"

namespace quillon::monitor {

inline constexpr char kMonitorHandlingUnavailable[] = "Monitor handling is only available on Windows";

// Always the error kMonitorHandlingUnavailable.
core::Status monitor_handling_unavailable();

}  // namespace quillon::monitor
