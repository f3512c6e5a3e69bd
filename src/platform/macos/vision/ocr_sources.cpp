#include "platform/macos/vision/ocr_sources.h"

#include <cmath>
#include <limits>

#include "platform/host/displays.h"
#include "platform/macos/ax/ax_elements.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/workspace/frontmost_app.h"

namespace quillon::platform::macos {
namespace {

AxFocusedWindowReading read_focused_window(int32_t pid, double timeout_seconds) {
  AxFocusedWindowReading out;
  if (pid <= 0) return out;
  AxElement app = host::ax_create_application(pid);
  out.created = true;
  host::ax_set_messaging_timeout(app, timeout_seconds);
  auto window = ax_copy_attribute(app, "AXFocusedWindow");
  if (!window) return out;
  auto* w = std::get_if<AxElement>(&*window);
  if (!w) return out;
  AxElement element = *w;
  host::ax_set_messaging_timeout(element, timeout_seconds);
  if (auto p = ax_copy_attribute(element, "AXPosition")) {
    if (auto* pt = std::get_if<host::AxPoint>(&*p)) out.position = std::pair{pt->x, pt->y};
  }
  if (auto s = ax_copy_attribute(element, "AXSize")) {
    if (auto* sz = std::get_if<host::AxSize>(&*s)) out.size = std::pair{sz->width, sz->height};
  }
  return out;
}

std::optional<OcrDisplay> display_at_point(double x, double y) {
  auto ids = host::cg_active_display_list(kMaxDisplays);
  if (!ids) return std::nullopt;
  for (uint32_t id : *ids) {
    auto b = host::cg_display_bounds(id);
    if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height) {
      return OcrDisplay{id, {b.x, b.y, b.x + b.width, b.y + b.height}};
    }
  }
  return std::nullopt;
}

int32_t saturate_round(double v) {
  if (std::isnan(v)) return 0;
  double r = std::round(v);  // half away from zero
  if (r <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (r >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

}  // namespace

OcrSources ocr_sources() {
  OcrSources s;
  s.front_pid = [] { return frontmost_app_snapshot().pid; };
  s.ax_recently_missed = [](int32_t pid) { return ax_recently_missed(pid); };
  s.read_focused_window = read_focused_window;
  s.desktop_bounds_points = []() -> std::optional<OcrRect> {
    auto b = desktop_bounds_points();
    if (!b) return std::nullopt;
    return OcrRect{b->left, b->top, b->right, b->bottom};
  };
  s.display_at_point = display_at_point;
  s.scale_factor_at = [](double x, double y) { return scale_factor_at(x, y); };
  s.points_to_pixels = [](double x, double y) { return points_to_pixels(x, y); };
  return s;
}

int32_t ocr_front_pid(const OcrSources& s) { return s.front_pid ? s.front_pid() : 0; }

double ocr_scale_factor_at(const OcrSources& s, double x, double y) {
  return s.scale_factor_at ? s.scale_factor_at(x, y) : 1.0;
}

std::pair<int32_t, int32_t> ocr_points_to_pixels(const OcrSources& s, double x, double y) {
  if (s.points_to_pixels) return s.points_to_pixels(x, y);
  double scale = ocr_scale_factor_at(s, x, y);
  return {saturate_round(x * scale), saturate_round(y * scale)};
}

}  // namespace quillon::platform::macos
