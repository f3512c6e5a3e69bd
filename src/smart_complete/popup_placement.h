// Where the completion popup goes: next to a caret or pointer point, or
// inside a window corner, flipped above the point when it would leave the
// screen, with the preview pane on the side that fits. The layout is a pure
// computation (popup_layout, in points); smartcomplete_popup_place applies it
// to the "popup" window, stores the origin, scale and hit rectangles, raises
// popup-visible and popup-placed and sets the click-through state.
// popup_layout: any thread. smartcomplete_popup_place: hook-worker threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/macos/tap/popup_hover_state.h"

namespace quillon::smart_complete {

inline constexpr int32_t kListWidth = 340, kPreviewWidth = 360, kPanelGap = 8;
inline constexpr int32_t kWideWidth = kListWidth + kPanelGap + kPreviewWidth;  // 708
inline constexpr int32_t kWindowHeight = 330;
inline constexpr int32_t kListMaxRows = 256, kListChrome = 68;
inline constexpr int32_t kRowCompact = 19, kRowNormal = 54;

// Integer pixels (points times the scale of the display holding them).
struct PopupAnchor {
  bool is_window_corner = false;
  uint8_t corner = 0;  // bit 0: right, bit 1: bottom
  int32_t x = 0, y = 0;
  int32_t w_or_x2 = 0;  // caret height for a point, right edge for a rectangle
  int32_t y2 = 0;
};

struct PopupPlacement {
  std::string preview_side = "right";
  uint8_t flipped = 0;  // 0 below or top corner, 1 above or bottom corner, 2 not shown
};

enum class PreviewMode { Always, Hover, Disabled };
PreviewMode preview_mode_from(const std::string& setting);

// Screen bounds in points, y growing downward.
struct ScreenBounds {
  double left = 0, top = 0, right = 0, bottom = 0;
};

struct LayoutInput {
  PopupAnchor anchor;  // for the layout the anchor's values are points,
                       // except the caret height, which stays in pixels
  size_t match_count = 0;
  PreviewMode preview = PreviewMode::Always;
  bool compact = false;
  double scale = 1.0;
  ScreenBounds screen;
  int32_t reported_height = 0;
};

struct PopupLayout {
  double x = 0, y = 0;  // points
  int32_t width = 0;
  PopupPlacement placement;
  std::vector<platform::macos::PopupRectXywh> hit_rects;  // pixels from the origin
  int32_t origin_px_x = 0, origin_px_y = 0;
};

// The list height in points: min(rows × row height, 256) + 68.
int32_t popup_list_height(size_t match_count, bool compact);
PopupLayout popup_layout(const LayoutInput& in);

// True while a mode that owns the keyboard or the pointer is active: a
// genius form in progress, modal editing, highlight, power-user navigation,
// the radial menu or the mouse menu.
bool input_modes_busy();

// Places and shows the popup; `popup_visible` is the router's flag.
PopupPlacement smartcomplete_popup_place(const PopupAnchor& anchor, size_t match_count,
                                         std::atomic<bool>* popup_visible);

}  // namespace quillon::smart_complete
