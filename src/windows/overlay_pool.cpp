#include "windows/overlay_pool.h"

#include <algorithm>
#include <map>
#include <optional>

#include "app/logger.h"
#include "platform/macos/panels/overlay_panels.h"
#include "platform/macos/screen/displays.h"
#include "shell/windows.h"
#include "windows/window_access.h"
#include "windows/windows_parts.h"

namespace quillon::windows {

namespace mac = platform::macos;

namespace {

std::string family_label(const char* stem, size_t monitor) {
  return std::string(stem) + std::to_string(std::min(monitor, kOverlayPoolSize - 1));
}

struct Placement {
  double x, y, w, h;
  bool operator==(const Placement&) const = default;
};

struct PlacementCache {
  std::mutex mu;
  std::map<std::string, Placement> frames;
};
PlacementCache& placements() {
  static auto* c = new PlacementCache;
  return *c;
}

OverlayFamily& make_family(OverlayLabelFn fn) {
  auto* f = new OverlayFamily;
  f->label = fn;
  return *f;
}

// The main screen in pixels, 1920 x 1080 at the origin when none is known.
MonitorRect main_screen_rect() {
  const auto displays = mac::display_list_cached();
  if (displays.empty()) return MonitorRect{0, 0, 1920, 1080};
  const auto px = mac::display_pixel_layout(displays);
  return MonitorRect{px[0].left, px[0].top, px[0].right - px[0].left, px[0].bottom - px[0].top};
}

}  // namespace

std::string command_overlay_label(size_t m) { return family_label("command-overlay-", m); }
std::string window_picker_numbers_label(size_t m) { return family_label("window-picker-numbers-", m); }
std::string prettify_overlay_label(size_t m) { return family_label("prettify-overlay-", m); }

OverlayFamily& command_overlay_family() {
  static OverlayFamily& f = make_family(command_overlay_label);
  return f;
}
OverlayFamily& window_picker_numbers_family() {
  static OverlayFamily& f = make_family(window_picker_numbers_label);
  return f;
}
OverlayFamily& prettify_overlay_family() {
  static OverlayFamily& f = make_family(prettify_overlay_label);
  return f;
}

PoolOutcome overlay_pool_ensure(shell::App& app, OverlayFamily& family, const std::string& log_target) {
  // Display indices and pixel rectangles come from the unsorted list; the
  // monitors are then taken left to right (then top to bottom).
  const auto displays = mac::display_list_cached();
  const auto pixels = mac::display_pixel_layout(displays);
  std::vector<size_t> order(displays.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (displays[a].x != displays[b].x) return displays[a].x < displays[b].x;
    return displays[a].y < displays[b].y;
  });
  if (order.size() > kOverlayPoolSize) {
    app::session_log_line(app::LogLevel::Warn, log_target,
                          "more displays (" + std::to_string(order.size()) + ") than overlay pool (" +
                              std::to_string(kOverlayPoolSize) + ")");
    order.resize(kOverlayPoolSize);
  }
  PoolOutcome out;
  std::vector<MonitorRect> rects;
  for (size_t i = 0; i < order.size(); ++i) {
    const auto& d = displays[order[i]];
    const std::string label = family.label(i);
    const bool existed = shell::window_find(label) != nullptr;
    auto w = window_ensure_ready(app, label);
    if (!existed && w) ++out.created;
    if (!w) {
      app::session_log_line(app::LogLevel::Warn, log_target,
                            "failed to ensure overlay window " + label + ": " + w.error());
      continue;
    }
    const Placement frame{d.x, d.y, d.width, d.height};
    bool place = false;
    {
      std::lock_guard g(placements().mu);
      auto it = placements().frames.find(label);
      if (it == placements().frames.end() || !(it->second == frame)) {
        placements().frames[label] = frame;
        place = true;
      }
    }
    if (place) {
      (*w)->set_size(mac::round_to_i32(d.width), mac::round_to_i32(d.height));
      (*w)->set_position(mac::round_to_i32(d.x), mac::round_to_i32(d.y));
      ++out.placed;
    }
    const auto& p = pixels[order[i]];
    rects.push_back(MonitorRect{p.left, p.top, p.right - p.left, p.bottom - p.top});
    out.labels.push_back(label);
  }
  for (size_t i = rects.size(); i < kOverlayPoolSize; ++i) {
    if (auto w = shell::window_find(family.label(i))) mac::overlay_panel_hide(mac::PanelTarget{w->label(), w->native()});
  }
  out.monitors = static_cast<uint32_t>(rects.size());
  std::lock_guard g(family.mu);
  family.rects = std::move(rects);
  return out;
}

void overlay_windows_show(const std::vector<std::string>& labels) {
  for (const auto& l : labels)
    if (auto w = shell::window_find(l)) mac::overlay_panel_show(mac::PanelTarget{w->label(), w->native()});
}

void overlay_panels_hide_per_monitor(OverlayFamily& family) {
  for (size_t i = 0; i < kOverlayPoolSize; ++i)
    if (auto w = shell::window_find(family.label(i))) mac::overlay_panel_hide(mac::PanelTarget{w->label(), w->native()});
}

void overlay_emit_per_monitor(OverlayFamily& family, const std::string& event, const nlohmann::ordered_json& payload) {
  std::vector<MonitorRect> rects;
  {
    std::lock_guard g(family.mu);
    rects = family.rects;
  }
  if (rects.empty()) rects.push_back(main_screen_rect());
  const auto sink = windows_parts().page_events;
  if (!sink) return;
  for (size_t i = 0; i < rects.size(); ++i) {
    nlohmann::ordered_json p = payload;
    if (p.is_object()) {
      const auto& r = rects[i];
      p["originX"] = r.x;
      p["originY"] = r.y;
      p["monitorX"] = r.x;
      p["monitorY"] = r.y;
      p["monitorW"] = r.w;
      p["monitorH"] = r.h;
    }
    sink(family.label(i), event, p);
  }
}

void overlay_placement_cache_clear() {
  std::lock_guard g(placements().mu);
  placements().frames.clear();
}

}  // namespace quillon::windows
