#include "platform/macos/ax/window_frame.h"

#include <cmath>
#include <string>

#include "app/logger.h"
#include "platform/macos/ax/ax_elements.h"
#include "platform/macos/screen/screen_frames.h"
#include "platform/macos/workspace/desktop_parts.h"

namespace quillon::platform::macos {

namespace {

bool within_tolerance(const PointFrame& f, double x, double y, double w, double h) {
  return std::fabs(f.x - x) <= kFrameTolerance && std::fabs(f.y - y) <= kFrameTolerance &&
         std::fabs(f.width - w) <= kFrameTolerance && std::fabs(f.height - h) <= kFrameTolerance;
}

bool acceptable(const PointFrame& f, double x, double y, double w, double h) {
  return std::fabs(f.x - x) <= kFrameTolerance && std::fabs(f.y - y) <= kFrameTolerance &&
         f.width >= w - kFrameTolerance && f.height >= h - kFrameTolerance;
}

bool write_position(const AxElement& w, double x, double y) {
  return ax_set_attribute(w, "AXPosition", AxValue{host::AxPoint{x, y}});
}

bool write_size(const AxElement& w, double width, double height) {
  return ax_set_attribute(w, "AXSize", AxValue{host::AxSize{width, height}});
}

std::string n0(double v) { return std::to_string(static_cast<long long>(std::llround(v))); }

}  // namespace

std::optional<PointFrame> ax_wait_frame_settled(int32_t window_number) {
  auto start = core::clock().now();
  auto previous = window_frame_points_by_id(window_number);
  for (;;) {
    core::clock().sleep_for(kFrameSettlePoll);
    auto next = window_frame_points_by_id(window_number);
    if (next == previous || core::clock().now() - start >= kFrameSettleLimit) return next;
    previous = next;
  }
}

bool ax_set_window_frame(uint32_t window_number, double x, double y, double width, double height) {
  const auto id = static_cast<int32_t>(window_number);
  // The system's own windows are sized and placed by the application shell,
  // without a log line.
  if (const auto& own = desktop_parts().own_window_set_frame)
    if (auto done = own(id, x, y, width, height)) return *done;
  auto start = core::clock().now();
  auto found = ax_window_for_id(id);
  if (!found) return false;
  auto& [pid, window] = *found;

  if (ax_get_bool_attribute(window, "AXMinimized") == 1) ax_set_bool_attribute(window, "AXMinimized", false);
  auto app = ax_app_element(pid);
  bool eui_toggled = false;
  if (app && ax_get_bool_attribute(*app, "AXEnhancedUserInterface") == 1) {
    ax_set_bool_attribute(*app, "AXEnhancedUserInterface", false);
    eui_toggled = true;
  }

  bool p1 = write_position(window, x, y);
  bool s1 = write_size(window, width, height);
  bool p2 = write_position(window, x, y);
  bool result = p1 && s1 && p2;
  auto frame = ax_wait_frame_settled(id);

  int retries = 0;
  if (!frame || !(within_tolerance(*frame, x, y, width, height) || acceptable(*frame, x, y, width, height))) {
    retries = 1;
    bool a = write_position(window, x, y);
    ax_wait_frame_settled(id);
    bool b = write_size(window, width, height);
    ax_wait_frame_settled(id);
    bool c = write_position(window, x, y);
    frame = ax_wait_frame_settled(id);
    result = a && b && c;
  }

  if (frame && acceptable(*frame, x, y, width, height) && !within_tolerance(*frame, x, y, width, height)) {
    PointBounds area = screen_at_point_cached(x + 1, y + 1);
    double nx = frame->x, ny = frame->y;
    if (frame->x + frame->width > area.right) nx = std::max(area.right - frame->width, area.left);
    if (frame->y + frame->height > area.bottom) ny = std::max(area.bottom - frame->height, area.top);
    if (std::fabs(nx - frame->x) > 1 || std::fabs(ny - frame->y) > 1) {
      result = write_position(window, nx, ny) && result;
      frame = ax_wait_frame_settled(id);
    }
  }

  if (eui_toggled && app) ax_set_bool_attribute(*app, "AXEnhancedUserInterface", true);

  const char* outcome = "mismatch";
  if (!frame) {
    outcome = "no-bounds";
  } else if (within_tolerance(*frame, x, y, width, height)) {
    outcome = "ok";
  } else if (frame->width >= width - kFrameTolerance && frame->height >= height - kFrameTolerance) {
    outcome = "min-size";
  }
  std::string got = frame ? "(" + n0(frame->x) + "," + n0(frame->y) + " " + n0(frame->width) + "x" +
                                n0(frame->height) + ")"
                          : "-";
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now() - start).count();
  std::string line = "set_frame id=" + std::to_string(window_number) + " req=(" + n0(x) + "," + n0(y) + " " +
                     n0(width) + "x" + n0(height) + ") got=" + got + " eui_toggled=" +
                     (eui_toggled ? "true" : "false") + " retries=" + std::to_string(retries) +
                     " ms=" + std::to_string(ms) + " " + outcome;
  bool ok = std::string_view(outcome) == "ok";
  app::session_log_line(ok ? app::LogLevel::Debug : app::LogLevel::Warn, "mac/wm", line);
  return result;
}

}  // namespace quillon::platform::macos
