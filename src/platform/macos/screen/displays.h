// Geometry of the monitors. Points are the global display space (origin at the
// primary display's top-left corner, y down). Pixels are a global space too,
// laid out from the points so that no two displays' pixel rectangles overlap,
// displays that touch in points touch in pixels along the axis where they
// meet, and points -> pixels -> points is the identity on every display:
//
//   Along each axis the display edges (in points) cut the axis into segments;
//   a segment's pixels per point is the largest scale factor among the
//   displays spanning it (the largest of all displays where none does).
//   F(v), the pixel coordinate of the point coordinate v, adds up those
//   segments from F(0) = 0. A display at (x, y), w x h points, with scale s
//   has the pixel rectangle from (F(x), F(y)) to (F(x) + w*s, F(y) + h*s).
//   As F grows at least s pixels per point across the display, two displays
//   apart along an axis in points stay apart in pixels. With one scale
//   factor everywhere, F(v) = v * s: pixels are points times the scale.
//
// A point converts with the display that contains it (the nearest display
// when none does, extended beyond its edges); a pixel with the display whose
// pixel rectangle contains it (the nearest likewise). Results are rounded
// half away from zero and saturated to 32 bits (NaN becomes 0). The display
// list is cached for 2 seconds. Any thread.
#pragma once

#include <cstdint>
#include <memory>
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
// The pixel rectangle of each display of `list`, in its order (see above).
std::vector<PixelRect> display_pixel_layout(const std::vector<DisplayRect>& list);
double scale_factor_at(double x, double y);
double rect_distance_sq(const DisplayRect& rect, double x, double y);
std::pair<int32_t, int32_t> points_to_pixels(double x, double y);
std::pair<double, double> pixels_to_points(int32_t px, int32_t py);
std::pair<double, double> cursor_location_points();
std::pair<int32_t, int32_t> cursor_location_pixels();
double scale_factor_at_pixel(int32_t px, int32_t py);
// The display layout read once, for converting many points in a row (an
// overlay's rectangles): each answer is what points_to_pixels and
// scale_factor_at give for that point.
class PointsToPixels {
 public:
  PointsToPixels();
  ~PointsToPixels();
  PointsToPixels(const PointsToPixels&) = delete;
  PointsToPixels& operator=(const PointsToPixels&) = delete;
  std::pair<int32_t, int32_t> pixels(double x, double y) const;
  double scale_at(double x, double y) const;

 private:
  struct Layout;
  std::unique_ptr<Layout> layout_;
};
std::optional<PixelRect> desktop_bounds_pixels();
std::optional<PointBounds> desktop_bounds_points();
PixelRect follower_default_bounds();

// Forgets the cached display list (tests; a display change is otherwise seen
// within 2 seconds).
void display_cache_clear();

}  // namespace quillon::platform::macos
