#include "platform/macos/pointer/pointer_speed.h"

namespace quillon::platform::macos {

core::Result<int32_t> pointer_speed_read() { return core::err(kPointerSpeedUnavailable); }

core::Status pointer_speed_set(int32_t) { return core::err(kPointerSpeedUnavailable); }

}  // namespace quillon::platform::macos
