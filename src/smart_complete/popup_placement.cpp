#include "smart_complete/popup_placement.h"

#include <algorithm>
#include <cmath>

#include "expansion/genius_form.h"
#include "keyboard/modal_mode.h"
#include "keyboard/pointer_cache.h"
#include "mouse_menu/menu_view.h"
#include "platform/macos/main_thread.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "settings/store/settings_store.h"
#include "shell/windows.h"
#include "smart_complete/popup_state.h"

namespace quillon::smart_complete {

namespace mac = platform::macos;
using mac::round_to_i32;

PreviewMode preview_mode_from(const std::string& setting) {
  if (setting == "hover") return PreviewMode::Hover;
  if (setting == "disabled") return PreviewMode::Disabled;
  return PreviewMode::Always;
}

int32_t popup_list_height(size_t match_count, bool compact) {
  int64_t rows = static_cast<int64_t>(std::max<size_t>(match_count, 1));
  int64_t h = std::min<int64_t>(rows * (compact ? kRowCompact : kRowNormal), kListMaxRows);
  return static_cast<int32_t>(h) + kListChrome;
}

PopupLayout popup_layout(const LayoutInput& in) {
  PopupLayout out;
  const bool preview_on = in.preview != PreviewMode::Disabled;
  const bool preview_pinned = in.preview == PreviewMode::Always;
  const int32_t width = preview_on ? kWideWidth : kListWidth;
  const int32_t list_h = popup_list_height(in.match_count, in.compact);
  const double s = std::max(in.scale, 0.5);
  const double height = std::max(in.reported_height, list_h);
  const auto& sc = in.screen;
  const auto& a = in.anchor;
  double x = 0, y = 0;
  bool flipped = false;
  std::string side = "right";
  if (!a.is_window_corner) {
    const double px = a.x, py = a.y;
    const double c = a.w_or_x2 / s;
    const double g = c > 0 ? std::min(c + 6, 60.0) : 30.0;
    flipped = sc.bottom < py + 20 + height;
    y = flipped ? py - g - kWindowHeight : py + 20;
    x = std::max(std::min(px, sc.right - kListWidth), sc.left);
    if (preview_on && x + kWideWidth > sc.right) {
      if (sc.left <= x - (kPreviewWidth + kPanelGap)) {
        side = "left";
        x -= kPreviewWidth + kPanelGap;
      } else {
        x = std::max(sc.right - width, sc.left);
      }
    }
  } else {
    const bool right = a.corner & 1, bottom = a.corner & 2;
    x = right ? a.w_or_x2 - 12.0 - width : a.x + 12.0;
    x = std::max(std::min(x, sc.right - width), sc.left);
    if (preview_on && right) side = "left";
    if (!bottom) {
      y = std::max(std::min(a.y + 12.0, sc.bottom - height), sc.top);
    } else {
      y = std::min(a.y2 - 12.0 - kWindowHeight, sc.bottom - kWindowHeight);
      flipped = true;
    }
  }
  out.x = x;
  out.y = y;
  out.width = width;
  out.placement = {side, static_cast<uint8_t>(flipped ? 1 : 0)};
  out.origin_px_x = round_to_i32(s * x);
  out.origin_px_y = round_to_i32(s * y);
  const bool left = side == "left";
  out.hit_rects.push_back({left ? round_to_i32(kPreviewWidth * s) + round_to_i32(kPanelGap * s) : 0, 0,
                           round_to_i32(kListWidth * s),
                           flipped ? round_to_i32(kWindowHeight * s) : round_to_i32(list_h * s)});
  if (preview_pinned)
    out.hit_rects.push_back({left ? 0 : round_to_i32(kPanelGap * s) + round_to_i32(kListWidth * s), 0,
                             round_to_i32(kPreviewWidth * s), round_to_i32(kWindowHeight * s)});
  return out;
}

bool input_modes_busy() {
  if (expansion::genius_form_active().load()) return true;
  for (std::string_view mode : {"madness", "highlight", "power_user", "radial_menu"})
    if (keyboard::modal_mode_active(mode)) return true;
  return mouse_menu::mouse_menu().visible();
}

namespace {

ScreenBounds screen_at(double x, double y) {
  auto displays = mac::display_list_cached();
  const mac::DisplayRect* best = nullptr;
  double best_d = 0;
  for (const auto& d : displays) {
    double dist = mac::rect_distance_sq(d, x, y);
    if (!best || dist < best_d) {
      best = &d;
      best_d = dist;
    }
  }
  if (!best) return {0, 0, 1920, 1080};
  return {best->x, best->y, best->x + best->width, best->y + best->height};
}

}  // namespace

PopupPlacement smartcomplete_popup_place(const PopupAnchor& anchor, size_t match_count,
                                         std::atomic<bool>* popup_visible) {
  if (input_modes_busy()) return {"right", 2};
  auto window = shell::window_find(kPopupLabel);
  if (!window) return {};
  LayoutInput in;
  in.anchor = anchor;
  in.match_count = match_count;
  if (auto snap = settings::settings_snapshot(); snap.ok()) {
    in.preview = preview_mode_from((*snap)->smartCompletePreview);
    in.compact = (*snap)->smartCompleteCompact;
  }
  // The lookup point decides the display, its scale and its bounds.
  int32_t lx = anchor.x, ly = anchor.y;
  if (anchor.is_window_corner) {
    if (anchor.corner & 1) lx = std::max(anchor.x, anchor.w_or_x2 - 1);
    if (anchor.corner & 2) ly = std::max(anchor.y, anchor.y2 - 1);
  }
  auto [ptx, pty] = mac::pixels_to_points(lx, ly);
  in.scale = std::max(mac::scale_factor_at_pixel(lx, ly), 0.5);
  in.screen = screen_at(ptx, pty);
  in.reported_height = popup_globals().reported_height.load();
  if (anchor.is_window_corner) {
    auto [x1, y1] = mac::pixels_to_points(anchor.x, anchor.y);
    auto [x2, y2] = mac::pixels_to_points(anchor.w_or_x2, anchor.y2);
    in.anchor.x = static_cast<int32_t>(std::lround(x1));
    in.anchor.y = static_cast<int32_t>(std::lround(y1));
    in.anchor.w_or_x2 = static_cast<int32_t>(std::lround(x2));
    in.anchor.y2 = static_cast<int32_t>(std::lround(y2));
  } else {
    in.anchor.x = static_cast<int32_t>(std::lround(ptx));
    in.anchor.y = static_cast<int32_t>(std::lround(pty));
  }
  PopupLayout layout = popup_layout(in);

  auto& g = popup_globals();
  const int32_t x = round_to_i32(layout.x), y = round_to_i32(layout.y);
  const bool resize = g.width.exchange(layout.width) != layout.width;
  const int32_t width = layout.width;
  (void)mac::post_to_main_thread([window, x, y, width, resize] {
    window->set_position(x, y);
    if (resize) window->set_size(width, kWindowHeight);
    window->set_always_on_top(true);
    window->show();
  });
  auto& hover = mac::popup_hover_state();
  hover.origin_x.store(layout.origin_px_x);
  hover.origin_y.store(layout.origin_px_y);
  g.scale_milli.store(round_to_i32(1000 * in.scale));
  mac::popup_hit_rects_set(layout.hit_rects, in.scale);
  if (popup_visible) popup_visible->store(true);
  hover.placed.store(true);
  g.target_pid.store(mac::front_pid());
  auto [px, py] = keyboard::pointer_location_cached();
  popup_ignore_mouse_set(mac::popup_hit_test(px, py));
  return layout.placement;
}

}  // namespace quillon::smart_complete
