#include "mouse_gestures/trail_view.h"

#include <mutex>

#include "core/console.h"
#include "platform/macos/panels/overlay_panels.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/tap/tap_state.h"
#include "shell/hooks.h"
#include "shell/windows.h"
#include "windows/window_access.h"

namespace quillon::mouse_gestures {

namespace mac = platform::macos;

namespace {

// Serialises drawing and hiding; `shown` is whether the window is placed
// and ordered in for the current capture.
struct TrailWindow {
  std::mutex mu;
  bool shown = false;
};

TrailWindow& trail_window() {
  static auto* t = new TrailWindow();
  return *t;
}

}  // namespace

nlohmann::json trail_frame_args(const TrailFrame& frame, int32_t origin_x, int32_t origin_y) {
  nlohmann::json points = nlohmann::json::array();
  for (const auto& p : frame.points)
    points.push_back({static_cast<int64_t>(p.x) - origin_x, static_cast<int64_t>(p.y) - origin_y});
  nlohmann::json preview = nullptr;
  if (frame.preview) preview = {{"directions", frame.directions}, {"label", frame.label}};
  return nlohmann::json::array({std::move(points), std::move(preview)});
}

void gesture_trail_render(GestureCapture& capture) {
  auto& t = trail_window();
  std::lock_guard g(t.mu);
  auto frame = capture.trail_frame();
  if (!frame) return;
  if (!t.shown) {
    auto* handle = mac::hook_app_handle().get();
    if (!handle || !*handle) return;
    auto win = windows::window_get_or_create_settled(**handle, kTrailWindow);
    if (!win) {
      core::print_err("[MouseGestures] failed to create the trail overlay: {}", win.error());
      return;
    }
    shell::Window& w = **win;
    if (auto b = mac::desktop_bounds_points()) {
      w.set_position(mac::round_to_i32(b->left), mac::round_to_i32(b->top));
      w.set_size(mac::round_to_i32(b->right - b->left), mac::round_to_i32(b->bottom - b->top));
    }
    w.set_always_on_top(true);
    mac::overlay_panel_show({w.label(), w.native()});
    t.shown = true;
  }
  int32_t ox = 0, oy = 0;
  if (auto b = mac::desktop_bounds_pixels()) {
    ox = b->left;
    oy = b->top;
  }
  shell::hook_call(kTrailWindow, "gestureTrailDraw", trail_frame_args(*frame, ox, oy));
}

void gesture_trail_hide() {
  auto& t = trail_window();
  std::lock_guard g(t.mu);
  t.shown = false;
  auto w = shell::window_find(kTrailWindow);
  if (!w) return;
  shell::hook_call(kTrailWindow, "gestureTrailClear", nlohmann::json::array());
  mac::overlay_panel_hide({w->label(), w->native()});
}

}  // namespace quillon::mouse_gestures
