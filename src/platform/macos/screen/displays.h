// Geometry of the monitors. Points are the global display space (origin at the
// primary display's top-left corner, y down); pixels are points times the
// scale factor of the display that contains them, rounded half away from zero
// and saturated to 32 bits (NaN becomes 0), with no per-display offset. The
// display list is cached for 2 seconds. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quillon::platform::macos {

struct DisplayRect {
  double x = 0, y = 0, width = 0, height = 0;  // points, top-left corner
  double scale = 1.0;
};

struct PixelRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool operator==(const PixelRect&) const = default;
};

struct PointBounds {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const PointBounds&) const = default;
};

inline constexpr uint32_t kMaxDisplays = 16;

// Half away from zero, saturated, NaN -> 0.
int32_t round_to_i32(double v);

std::vector<DisplayRect> display_list_cached();
double scale_factor_at(double x, double y);
double rect_distance_sq(const DisplayRect& rect, double x, double y);
std::pair<int32_t, int32_t> points_to_pixels(double x, double y);
std::pair<double, double> pixels_to_points(int32_t px, int32_t py);
std::pair<double, double> cursor_location_points();
std::pair<int32_t, int32_t> cursor_location_pixels();
double scale_factor_at_pixel(int32_t px, int32_t py);
std::optional<PixelRect> desktop_bounds_pixels();
std::optional<PointBounds> desktop_bounds_points();
PixelRect follower_default_bounds();

// Forgets the cached display list (tests; a display change is otherwise seen
// within 2 seconds).
void display_cache_clear();

}  // namespace quillon::platform::macos
