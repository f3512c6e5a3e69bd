// The completion popup's pointer state, written by the popup (above this
// layer) and read by the dispatch worker on every pointer move and by the
// router's button chain: whether the popup is placed on screen, its origin,
// the hit rectangles of its visible panels (widened by a 20-point margin),
// the row rectangles the page reported and the hovered row (-1 for none).
// Rectangles are pixels relative to the origin, behind a mutex. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace quillon::platform::macos {

// Left and top inclusive; for rows right and bottom exclusive.
struct PopupHitRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const PopupHitRect&) const = default;
};

// A rectangle as the page measures it: (x, y, width, height) pixels.
struct PopupRectXywh {
  int32_t x = 0, y = 0, w = 0, h = 0;
};

inline constexpr double kPopupHitMargin = 20.0;  // points, on every side

struct PopupHoverState {
  std::atomic<bool> placed{false};  // set by the placement, cleared by the hide
  std::atomic<int32_t> origin_x{0};
  std::atomic<int32_t> origin_y{0};
  std::mutex rects_mu;
  std::vector<PopupHitRect> hit_rects;  // under rects_mu, widened
  std::vector<PopupHitRect> rows;       // under rects_mu
  std::atomic<int32_t> hover_index{-1};
};

PopupHoverState& popup_hover_state();

// Replaces the hit rectangles, each widened by R(20 · scale) on all sides.
void popup_hit_rects_set(const std::vector<PopupRectXywh>& rects, double scale);
// Replaces the row rectangles (x, y, x + w, y + h).
void popup_row_rects_set(const std::vector<PopupRectXywh>& rects);
// Forgets the rectangles and the hovered row, and lowers `placed`.
void popup_hover_reset();

// True while the popup is placed and the pixel point lies in one of its hit
// rectangles, offset by the origin (bounds inclusive). The dispatch worker
// and the router's button chain both ask this.
bool popup_hit_test(double x, double y);
// The first row with right > left containing the pixel point, or -1.
int32_t popup_rect_index_at(double x, double y);

}  // namespace quillon::platform::macos
