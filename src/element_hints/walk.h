// The Accessibility walk of one window for element hints: every enabled,
// visible control of a clickable role, in walk order. Frames are clipped by
// the window and by scrolling containers, so controls scrolled out of view
// are not kept; the walk does not descend into leaf controls (a button's
// label is not a second target), keeps one of two controls whose frames
// differ by 2 points or less, and stops at 8000 elements, depth 60 or its
// deadline (marked truncated). Any thread; blocks for the Accessibility calls.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/macos/ax/ax_elements.h"

namespace quillon::element_hints {

inline constexpr size_t kWalkMaxVisited = 8000;
inline constexpr int kWalkMaxDepth = 60;
inline constexpr std::chrono::milliseconds kWalkDeadline{2500};
inline constexpr double kWalkMessagingTimeout = 0.25;
inline constexpr double kDuplicateSlack = 2.0;  // points

struct WalkLimits {
  size_t max_visited = kWalkMaxVisited;
  int max_depth = kWalkMaxDepth;
  std::chrono::milliseconds deadline = kWalkDeadline;
};

// A rectangle in points.
struct PointRect {
  double x = 0, y = 0, w = 0, h = 0;
};

struct WalkEntry {
  std::string role;
  platform::macos::AxElement element;
  PointRect frame;  // the element's own frame, not clipped
};

struct WalkOutcome {
  std::vector<WalkEntry> kept;
  size_t visited = 0;
  bool truncated = false;
};

bool role_is_clickable(std::string_view role);
bool role_clips(std::string_view role);
bool role_is_leaf(std::string_view role);

// Walks the window element's descendants with the window's frame as the clip.
WalkOutcome element_hints_walk(const platform::macos::AxElement& window, const PointRect& window_frame,
                               const WalkLimits& limits = {});

}  // namespace quillon::element_hints
