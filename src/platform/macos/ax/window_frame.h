// Gives another application's window, known by its window number, a new
// frame in points through Accessibility, which is unreliable: a minimised window
// ignores the request, the enhanced accessibility mode rejects or animates
// frame changes, a size change can move the window, and a minimum size makes
// the window overhang its screen. Each is handled, the result is checked
// against the window server's list, retried once, and logged on "mac/wm".
//
// Blocks for the settle waits (core::clock()); call it from a worker thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/macos/ax/window_list.h"

namespace quillon::platform::macos {

inline constexpr double kFrameTolerance = 2.0;
inline constexpr std::chrono::milliseconds kFrameSettlePoll{30};
inline constexpr std::chrono::milliseconds kFrameSettleLimit{400};

// True when every write of the last pass (and the corrective move) was accepted.
bool ax_set_window_frame(uint32_t window_number, double x, double y, double width, double height);
// The frame once it stopped changing (or after 400 ms).
std::optional<PointFrame> ax_wait_frame_settled(int32_t window_number);

}  // namespace quillon::platform::macos
