// The release of a power-user drag: a screenshot drag copies the pixels of the
// rectangle to the pasteboard as one "public.png" item and flashes it on the
// command overlays; an ordinary drag replays the movement as a synthetic
// left-button drag from the start point to the pointer. Coordinates arrive in
// pixels and are converted to points for capture and posting.
//
// Runs as a thread-pool job (it blocks for the waits, through core::clock()).
// The drag flags are cleared with atomic exchanges, so a second release racing
// with the first does nothing.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/macos/workspace/desktop_hooks.h"

namespace quillon::platform::macos {

inline constexpr std::chrono::milliseconds kScreenshotHideWait{90};
inline constexpr std::chrono::milliseconds kScreenshotFlashLife{170};
inline constexpr std::chrono::milliseconds kDragMoveWait{16};
inline constexpr std::chrono::milliseconds kDragDownWait{40};
inline constexpr std::chrono::milliseconds kDragStepWait{16};
inline constexpr std::chrono::milliseconds kDragUpWait{30};
inline constexpr int kDragSteps = 16;

void screenshot_region_to_clipboard(PowerUserDragState& drag);
// The thread-pool job posted by the input pipeline when a power-user drag ends.
void power_user_drag_finish_job(PowerUserDragState& drag);

// The flash counter (tests).
uint64_t screenshot_flash_counter();

}  // namespace quillon::platform::macos
