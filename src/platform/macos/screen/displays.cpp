#include "platform/macos/screen/displays.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>

#include "core/clock.h"
#include "platform/host/displays.h"
#include "platform/host/event.h"

namespace quillon::platform::macos {

namespace {

constexpr auto kDisplayCacheTtl = std::chrono::seconds(2);

struct DisplayCache {
  std::mutex mu;
  std::optional<core::SteadyTime> filled;
  std::vector<DisplayRect> list;
};

DisplayCache& cache() {
  static auto* c = new DisplayCache;
  return *c;
}

std::vector<DisplayRect> query_displays() {
  std::vector<DisplayRect> out;
  auto ids = host::cg_active_display_list(kMaxDisplays);
  if (!ids) return out;
  for (uint32_t id : *ids) {
    host::HostRect b = host::cg_display_bounds(id);
    double scale = 1.0;
    if (auto mode = host::cg_display_copy_mode(id); mode && mode->pixel_width != 0 && mode->width != 0) {
      scale = static_cast<double>(mode->pixel_width) / mode->width;
    }
    out.push_back({b.x, b.y, b.width, b.height, scale});
  }
  return out;
}

bool contains(const DisplayRect& d, double x, double y) {
  return x >= d.x && x < d.x + d.width && y >= d.y && y < d.y + d.height;
}

}  // namespace

int32_t round_to_i32(double v) {
  if (std::isnan(v)) return 0;
  double r = std::round(v);  // half away from zero
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

std::vector<DisplayRect> display_list_cached() {
  auto& c = cache();
  std::lock_guard g(c.mu);
  auto now = core::clock().now();
  if (c.filled && !c.list.empty() && now - *c.filled < kDisplayCacheTtl) return c.list;
  c.list = query_displays();
  c.filled = now;
  return c.list;
}

void display_cache_clear() {
  std::lock_guard g(cache().mu);
  cache().filled.reset();
  cache().list.clear();
}

double rect_distance_sq(const DisplayRect& r, double x, double y) {
  double dx = x < r.x ? r.x - x : (x > r.x + r.width ? x - (r.x + r.width) : 0);
  double dy = y < r.y ? r.y - y : (y > r.y + r.height ? y - (r.y + r.height) : 0);
  return dx * dx + dy * dy;
}

namespace {
double scale_in(const std::vector<DisplayRect>& list, double x, double y) {
  for (const auto& d : list) {
    if (contains(d, x, y)) return d.scale;
  }
  if (list.empty()) return 1.0;
  const DisplayRect* best = &list.front();
  double best_d = rect_distance_sq(*best, x, y);
  for (const auto& d : list) {
    double dist = rect_distance_sq(d, x, y);
    // Total order on doubles; a tie keeps the earlier display.
    if (std::isless(dist, best_d) || (std::isnan(best_d) && !std::isnan(dist))) {
      best = &d;
      best_d = dist;
    }
  }
  return best->scale;
}
}  // namespace

double scale_factor_at(double x, double y) { return scale_in(display_list_cached(), x, y); }

// The pixel layout (named, not anonymous: PointsToPixels keeps one).
namespace display_layout {

// One axis of the pixel layout: F as a list of breakpoints (point -> pixel),
// linear between them and with the outer slopes beyond.
struct AxisMap {
  std::vector<double> at;      // point coordinates, ascending
  std::vector<double> pixels;  // F at each
  double outer = 1.0;          // pixels per point beyond the ends

  double operator()(double v) const {
    if (at.empty()) return v * outer;
    if (v <= at.front()) return pixels.front() - (at.front() - v) * outer;
    if (v >= at.back()) return pixels.back() + (v - at.back()) * outer;
    auto it = std::upper_bound(at.begin(), at.end(), v);
    size_t i = static_cast<size_t>(it - at.begin()) - 1;
    double slope = (pixels[i + 1] - pixels[i]) / (at[i + 1] - at[i]);
    return pixels[i] + (v - at[i]) * slope;
  }
};

// start/extent pick one axis of a display.
AxisMap axis_map(const std::vector<DisplayRect>& list, double DisplayRect::*start, double DisplayRect::*extent) {
  AxisMap m;
  double top_scale = 0;
  for (const auto& d : list) top_scale = std::max(top_scale, d.scale);
  if (!(top_scale > 0)) top_scale = 1.0;
  m.outer = top_scale;
  std::vector<double> edges{0.0};
  for (const auto& d : list) {
    edges.push_back(d.*start);
    edges.push_back(d.*start + d.*extent);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  // Pixels per point of the segment [edges[i], edges[i+1]).
  auto slope = [&](size_t i) {
    double best = 0;
    for (const auto& d : list)
      if (d.*start <= edges[i] && d.*start + d.*extent >= edges[i + 1]) best = std::max(best, d.scale);
    return best > 0 ? best : top_scale;
  };
  size_t zero = static_cast<size_t>(std::find(edges.begin(), edges.end(), 0.0) - edges.begin());
  std::vector<double> px(edges.size(), 0.0);
  for (size_t i = zero; i + 1 < edges.size(); ++i) px[i + 1] = px[i] + (edges[i + 1] - edges[i]) * slope(i);
  for (size_t i = zero; i > 0; --i) px[i - 1] = px[i] - (edges[i] - edges[i - 1]) * slope(i - 1);
  m.at = std::move(edges);
  m.pixels = std::move(px);
  return m;
}

struct Layout {
  AxisMap fx, fy;
  std::vector<DisplayRect> list;
  std::vector<PixelRect> pixels;
};

Layout layout_of(std::vector<DisplayRect> list) {
  Layout l;
  l.fx = axis_map(list, &DisplayRect::x, &DisplayRect::width);
  l.fy = axis_map(list, &DisplayRect::y, &DisplayRect::height);
  for (const auto& d : list) {
    double ox = l.fx(d.x), oy = l.fy(d.y);
    l.pixels.push_back({round_to_i32(ox), round_to_i32(oy), round_to_i32(ox + d.width * d.scale),
                        round_to_i32(oy + d.height * d.scale)});
  }
  l.list = std::move(list);
  return l;
}

// The index of the display holding the point, else the nearest (ties: the earlier).
size_t display_for_point(const std::vector<DisplayRect>& list, double x, double y) {
  size_t best = 0;
  double best_d = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < list.size(); ++i) {
    if (contains(list[i], x, y)) return i;
    double dist = rect_distance_sq(list[i], x, y);
    if (std::isless(dist, best_d)) {
      best = i;
      best_d = dist;
    }
  }
  return best;
}

size_t display_for_pixel(const std::vector<PixelRect>& rects, int32_t px, int32_t py) {
  size_t best = 0;
  double best_d = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < rects.size(); ++i) {
    const auto& r = rects[i];
    if (px >= r.left && px < r.right && py >= r.top && py < r.bottom) return i;
    double dx = px < r.left ? double(r.left) - px : (px >= r.right ? double(px) - r.right + 1 : 0);
    double dy = py < r.top ? double(r.top) - py : (py >= r.bottom ? double(py) - r.bottom + 1 : 0);
    double dist = dx * dx + dy * dy;
    if (dist < best_d) {
      best = i;
      best_d = dist;
    }
  }
  return best;
}

}  // namespace display_layout

std::vector<PixelRect> display_pixel_layout(const std::vector<DisplayRect>& list) {
  return display_layout::layout_of(list).pixels;
}

struct PointsToPixels::Layout {
  display_layout::Layout layout;  // its list holds the displays
};

PointsToPixels::PointsToPixels() {
  auto list = display_list_cached();
  if (!list.empty()) layout_ = std::make_unique<Layout>(Layout{display_layout::layout_of(std::move(list))});
}

PointsToPixels::~PointsToPixels() = default;

std::pair<int32_t, int32_t> PointsToPixels::pixels(double x, double y) const {
  if (!layout_) return {round_to_i32(x), round_to_i32(y)};
  const display_layout::Layout& l = layout_->layout;
  const DisplayRect& d = l.list[display_layout::display_for_point(l.list, x, y)];
  return {round_to_i32(l.fx(d.x) + (x - d.x) * d.scale), round_to_i32(l.fy(d.y) + (y - d.y) * d.scale)};
}

double PointsToPixels::scale_at(double x, double y) const {
  return layout_ ? scale_in(layout_->layout.list, x, y) : 1.0;
}

std::pair<int32_t, int32_t> points_to_pixels(double x, double y) { return PointsToPixels().pixels(x, y); }

std::pair<double, double> pixels_to_points(int32_t px, int32_t py) {
  auto list = display_list_cached();
  if (list.empty()) return {double(px), double(py)};
  display_layout::Layout l = display_layout::layout_of(std::move(list));
  const DisplayRect& d = l.list[display_layout::display_for_pixel(l.pixels, px, py)];
  return {d.x + (px - l.fx(d.x)) / d.scale, d.y + (py - l.fy(d.y)) / d.scale};
}

std::pair<double, double> cursor_location_points() {
  auto e = host::event_create(nullptr);
  if (!e) return {0, 0};
  return {e->location().x, e->location().y};
}

std::pair<int32_t, int32_t> cursor_location_pixels() {
  auto [x, y] = cursor_location_points();
  return points_to_pixels(x, y);
}

double scale_factor_at_pixel(int32_t px, int32_t py) {
  auto [x, y] = pixels_to_points(px, py);
  return std::max(1.0, scale_factor_at(x, y));
}

std::optional<PointBounds> desktop_bounds_points() {
  auto list = display_list_cached();
  if (list.empty()) return std::nullopt;
  PointBounds b{list[0].x, list[0].y, list[0].x + list[0].width, list[0].y + list[0].height};
  for (const auto& d : list) {
    b.left = std::min(b.left, d.x);
    b.top = std::min(b.top, d.y);
    b.right = std::max(b.right, d.x + d.width);
    b.bottom = std::max(b.bottom, d.y + d.height);
  }
  return b;
}

std::optional<PixelRect> desktop_bounds_pixels() {
  auto list = display_list_cached();
  if (list.empty()) return std::nullopt;
  auto rects = display_pixel_layout(list);
  PixelRect b = rects.front();
  for (const auto& r : rects) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

PixelRect follower_default_bounds() {
  return desktop_bounds_pixels().value_or(PixelRect{0, 0, 1920, 1080});
}

}  // namespace quillon::platform::macos
