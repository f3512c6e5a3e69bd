// The work area (visible frame: the screen minus menu bar and Dock) of the
// screen under a point, in points. Screen objects are read on the main thread
// only: from another thread the work is posted there (main_thread.h) and
// awaited for at most 150 ms; before start-up can post, the display bounds
// answer. The list is cached for 2 seconds. Any thread.
#pragma once

#include <vector>

#include "platform/macos/screen/displays.h"

namespace quillon::platform::macos {

inline constexpr int kScreenListReplyLimitMs = 150;

PointBounds screen_at_point_cached(double x, double y);
// The visible frames of all screens, in the system's order (main thread).
std::vector<PointBounds> screen_visible_frames_main_thread();
// Forgets the cached list (tests).
void screen_cache_clear();

}  // namespace quillon::platform::macos
