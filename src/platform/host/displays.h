// Host model of the displays as CoreGraphics and the screen objects report
// them: each has a stable numeric id and UUID, bounds in global points
// (origin at the main display's top-left corner, y downwards), a scale
// factor (its mode's pixel width over its width in points), built-in and
// main flags and a visible frame (the part not under the menu bar and Dock).
// The default is one built-in, main 1920 x 1080 display at scale 1 whose
// visible frame leaves 25 points for the menu bar. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::platform::host {

struct HostRect {
  double x = 0, y = 0, width = 0, height = 0;
};

struct HostDisplay {
  uint32_t id = 0;           // 0: assigned when the set is replaced
  std::string uuid;          // empty: derived from the id
  HostRect frame;            // global points, y down
  std::optional<HostRect> visible_frame;  // global points, y down; default: frame
  double scale = 1.0;
  bool built_in = false;
  bool main = false;
};

// Replaces the display set. Ids and UUIDs are filled in where missing; the
// first display is main when none is marked. An error for an empty set, a
// non-positive size or scale, or a repeated id.
core::Status displays_replace(std::vector<HostDisplay> displays);
void displays_reset();
std::vector<HostDisplay> displays_current();
// Failure injection: while on, the display queries fail.
void displays_fail_queries(bool on);

// CoreGraphics-shaped queries.
core::Result<std::vector<uint32_t>> cg_active_display_list(uint32_t max_displays);
HostRect cg_display_bounds(uint32_t id);  // zero rect for an unknown id
struct DisplayMode {
  double width = 0;          // points
  uint64_t pixel_width = 0;  // pixels
};
std::optional<DisplayMode> cg_display_copy_mode(uint32_t id);
uint32_t cg_main_display_id();
bool cg_display_is_builtin(uint32_t id);
// The display's UUID as the system formats it; empty when it has none.
std::string cg_display_uuid_string(uint32_t id);

// Screen objects (NSScreen.screens) in Cocoa coordinates: origin at the
// bottom-left of the first screen, y upwards. Main thread only on the real
// system.
struct ScreenFrames {
  HostRect frame;
  HostRect visible_frame;
};
std::vector<ScreenFrames> ns_screens();

}  // namespace quillon::platform::host
