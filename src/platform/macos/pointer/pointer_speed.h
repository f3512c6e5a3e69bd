// The system pointer speed. This platform offers no control of it: reading
// and setting answer kPointerSpeedUnavailable, so the features that lower or
// restore the speed report that error and never change it. Any thread.
#pragma once

#include <cstdint>

#include "core/result.h"

namespace quillon::platform::macos {

inline constexpr const char* kPointerSpeedUnavailable = "Mouse speed control not available on this platform";

// The current pointer speed in the system's own scale.
core::Result<int32_t> pointer_speed_read();
core::Status pointer_speed_set(int32_t speed);

}  // namespace quillon::platform::macos
