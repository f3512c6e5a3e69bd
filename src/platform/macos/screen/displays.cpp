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

std::pair<int32_t, int32_t> points_to_pixels(double x, double y) {
  double s = scale_factor_at(x, y);
  return {round_to_i32(x * s), round_to_i32(y * s)};
}

std::pair<double, double> pixels_to_points(int32_t px, int32_t py) {
  auto list = display_list_cached();
  for (const auto& d : list) {
    double s = d.scale;
    if (px >= d.x * s && py >= d.y * s && px < d.x * s + d.width * s && py < d.y * s + d.height * s) {
      return {px / s, py / s};
    }
  }
  double s = scale_in(list, px, py);
  return {px / s, py / s};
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
  double l = list[0].x * list[0].scale, t = list[0].y * list[0].scale;
  double r = (list[0].x + list[0].width) * list[0].scale, b = (list[0].y + list[0].height) * list[0].scale;
  for (const auto& d : list) {
    l = std::min(l, d.x * d.scale);
    t = std::min(t, d.y * d.scale);
    r = std::max(r, (d.x + d.width) * d.scale);
    b = std::max(b, (d.y + d.height) * d.scale);
  }
  return PixelRect{round_to_i32(l), round_to_i32(t), round_to_i32(r), round_to_i32(b)};
}

PixelRect follower_default_bounds() {
  return desktop_bounds_pixels().value_or(PixelRect{0, 0, 1920, 1080});
}

}  // namespace quillon::platform::macos
