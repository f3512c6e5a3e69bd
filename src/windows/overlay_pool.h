// Per-monitor overlay windows: a family of up to four windows of one page
// ("command-overlay-0" .. "-3", "window-picker-numbers-0" .. "-3",
// "prettify-overlay-0" .. "-3"), one per display in left-to-right order
// (sorted by x, then y). `overlay_pool_ensure` creates and places the family's
// windows over the displays and remembers each monitor's rectangle in
// pixels; `overlay_emit_per_monitor` sends an event to each window with that
// monitor's geometry added, so every window draws only what lies on its own
// display. Windows are hidden and shown, never destroyed.
// Any thread. Each family's rectangles and the placement cache have their own
// locks, never held across a window operation or an emission.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillon::shell {
class App;
}

namespace quillon::windows {

inline constexpr size_t kOverlayPoolSize = 4;

// A display's frame in pixels.
struct MonitorRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const MonitorRect&) const = default;
};

using OverlayLabelFn = std::string (*)(size_t monitor);
// Index 3 and above give the last label.
std::string command_overlay_label(size_t monitor);
std::string window_picker_numbers_label(size_t monitor);
std::string prettify_overlay_label(size_t monitor);

// One family: its label function and the rectangles of its monitors, in
// monitor order, as the last ensure found them.
struct OverlayFamily {
  OverlayLabelFn label;
  std::mutex mu;
  std::vector<MonitorRect> rects;
};
OverlayFamily& command_overlay_family();
OverlayFamily& window_picker_numbers_family();
OverlayFamily& prettify_overlay_family();

struct PoolOutcome {
  std::vector<std::string> labels;  // monitors 0 .. monitors-1
  uint32_t created = 0, placed = 0, monitors = 0;
};

// Creates (waiting for "window-ready"), sizes and places one window per
// display, at most four; hides the windows of monitors that are gone.
// Warnings go to the log target.
PoolOutcome overlay_pool_ensure(shell::App& app, OverlayFamily& family, const std::string& log_target);
// Shows each existing window as a click-through overlay panel.
void overlay_windows_show(const std::vector<std::string>& labels);
// Hides the family's existing windows (all four labels).
void overlay_panels_hide_per_monitor(OverlayFamily& family);
// Sends the event to each monitor's window; an object payload gets
// "originX", "originY", "monitorX", "monitorY", "monitorW", "monitorH" after
// its own members, which keep their order.
// Without rectangles, the first window gets the main screen's geometry.
void overlay_emit_per_monitor(OverlayFamily& family, const std::string& event, const nlohmann::ordered_json& payload);

// Tests: forgets every placement.
void overlay_placement_cache_clear();

}  // namespace quillon::windows
