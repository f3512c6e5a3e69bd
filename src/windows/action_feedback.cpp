#include "windows/action_feedback.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "core/clock.h"
#include "platform/macos/panels/overlay_panels.h"
#include "shell/app.h"
#include "shell/app_handle.h"
#include "windows/page_events.h"
#include "windows/window_access.h"

namespace quillon::windows {

namespace {

constexpr const char* kLabel = "action-feedback";

// Rounded half away from zero and saturated to the 32-bit range.
int32_t round_px(double v) {
  double r = std::round(v);
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// The label in quotes with escapes, for the log line.
std::string quoted(const std::string& s) { return nlohmann::json(s).dump(); }

}  // namespace

std::atomic<uint64_t>& pop_generation() {
  static std::atomic<uint64_t>* g = new std::atomic<uint64_t>(0);
  return *g;
}

FeedbackPlacement action_feedback_place(const FeedbackPlacementInput& in) {
  const int32_t w = round_px(kFeedbackWidth * in.scale);
  const int32_t h = round_px(kFeedbackHeight * in.scale);
  FeedbackPlacement p;
  if (in.visible && in.outer) {
    auto [x0, y0] = *in.outer;
    // 64-bit sums: a window near the end of the range must not wrap.
    if (x0 <= in.cx && int64_t{in.cx} < int64_t{x0} + w && y0 <= in.cy && int64_t{in.cy} < int64_t{y0} + h) {
      p.x = x0;
      p.y = y0;
      p.moved = false;
    } else {
      p.moved = true;
    }
  } else {
    p.moved = true;
  }
  if (p.moved) {
    const auto& b = in.bounds;
    auto clamp = [](int64_t v, int64_t lo, int64_t hi) { return static_cast<int32_t>(std::clamp(v, lo, std::max(lo, hi))); };
    p.x = clamp(int64_t{in.cx} - round_px(kFeedbackOffsetX * in.scale), b.left, int64_t{b.right} - w);
    p.y = clamp(int64_t{in.cy} - round_px(kFeedbackOffsetY * in.scale), b.top, int64_t{b.bottom} - h);
  }
  p.px = (static_cast<double>(in.cx) - p.x) / in.scale;
  p.py = (static_cast<double>(in.cy) - p.y) / in.scale;
  return p;
}

void action_feedback_present(shell::App& app, const ActionFeedbackRequest& request) {
  const uint64_t g = pop_generation().fetch_add(1);
  auto win = window_get_or_create_settled(app, kLabel);
  if (!win) {
    app::session_log_line(app::LogLevel::Warn, "feedback", "pop window unavailable: " + win.error());
    return;
  }
  shell::Window& w = **win;
  const WindowsParts d = windows_parts();
  FeedbackPlacement place{0, 0, false, kFeedbackOffsetX, kFeedbackOffsetY};
  // Without the display services the window stays where it is.
  if (d.cursor_location_pixels) {
    auto [cx, cy] = d.cursor_location_pixels();
    FeedbackPlacementInput in;
    in.cx = cx;
    in.cy = cy;
    in.scale = d.scale_factor_at_pixel ? d.scale_factor_at_pixel(in.cx, in.cy) : 1.0;
    if (!(in.scale > 0)) in.scale = 1.0;
    in.visible = w.visible();
    auto f = w.frame();
    in.outer = std::pair{f.x, f.y};
    if (d.follower_default_bounds) in.bounds = d.follower_default_bounds();
    place = action_feedback_place(in);
    if (place.moved) w.set_position(place.x, place.y);
  }
  platform::macos::overlay_panel_show(platform::macos::PanelTarget{w.label(), w.native()});
  emit_ordered_to_pages("action-feedback-pop", nlohmann::ordered_json{{"label", request.label},
                                                                     {"style", request.style},
                                                                     {"variant", request.variant},
                                                                     {"scale", request.scale},
                                                                     {"x", place.px},
                                                                     {"y", place.py}});
  app::session_log_line(app::LogLevel::Debug, "feedback",
                        "pop label=" + quoted(request.label) + " variant=" + request.variant +
                            " anchor=cursor moved=" + (place.moved ? "true" : "false"));
  core::clock().sleep_for(std::chrono::milliseconds(request.duration_ms));
  uint64_t expected = g + 1;
  if (pop_generation().compare_exchange_strong(expected, g + 2)) {
    if (auto cur = shell::window_find(kLabel))
      platform::macos::overlay_panel_hide(platform::macos::PanelTarget{cur->label(), cur->native()});
  }
}

}  // namespace quillon::windows
