// The window server's list of other processes' windows (numbers, owners,
// bounds in points), its join with the Accessibility tree (title, subrole,
// minimised state), the standard-window cache, the last listing's snapshot and
// the owner of the last examined click. Any thread; each map's lock is held
// only for lookups and insertions.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "platform/macos/ax/ax_elements.h"
#include "platform/macos/screen/displays.h"

namespace quillon::platform::macos {

inline constexpr uint32_t kCgListOnlyWindow = 8;
inline constexpr uint32_t kCgListExcludeDesktop = 16;
inline constexpr double kCgMinWindowSide = 40;
inline constexpr double kCgMinAlpha = 0.01;
inline constexpr size_t kStandardCacheLimit = 4096;

struct CgWindowEntry {
  double left = 0, top = 0, right = 0, bottom = 0;
  int32_t window_number = 0;
  int32_t owner_pid = 0;
};

struct PointFrame {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PointFrame&) const = default;
};

// Layer 0, alpha above 0.01 (or absent), number and owner readable, bounds
// present, at least 40 x 40 points; front to back.
std::vector<CgWindowEntry> cg_window_list(uint32_t option, int32_t window_number);
std::optional<CgWindowEntry> window_info_by_id(int32_t window_number);
std::optional<PixelRect> window_frame_pixels_by_id(int32_t window_number);
struct PixelFrame { int32_t x = 0, y = 0, width = 0, height = 0; };
std::optional<PixelFrame> window_rect_pixels_by_id(int32_t window_number);
std::optional<PointFrame> window_frame_points_by_id(int32_t window_number);

bool window_is_standard(int32_t window_number);
bool window_is_foreign_standard(int32_t window_number);
// The standard windows of every other application; rewrites the snapshot.
std::vector<AxWindowInfo> list_onscreen_windows();
// window number -> (minimised, time of the listing) of the last listing.
std::map<int32_t, std::pair<bool, core::SteadyTime>> window_list_snapshot();

std::optional<int32_t> window_owner_pid_at_point(double x, double y);

// The click owner: the input pipeline bumps the generation per examined
// mouse-down and runs the job on the thread pool; a stale job stores nothing.
uint64_t click_owner_next_generation();
void click_owner_refresh_job(double x, double y, uint64_t generation);
std::pair<int32_t, uint64_t> click_owner();

// Tests: empties the standard-window cache.
void standard_window_cache_clear();
size_t standard_window_cache_size();

}  // namespace quillon::platform::macos
