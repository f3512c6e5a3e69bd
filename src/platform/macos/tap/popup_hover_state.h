// The completion popup's hover state, written by the popup (above this layer)
// and read by the dispatch worker on every pointer move: whether the popup is
// shown, its origin and hit rectangles (pixels, relative to the origin, behind
// a mutex) and the hovered rectangle's index (-1 for none). Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace quillon::platform::macos {

struct PopupHitRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct PopupHoverState {
  std::atomic<bool> visible{false};
  std::atomic<int32_t> origin_x{0};
  std::atomic<int32_t> origin_y{0};
  std::mutex rects_mu;
  std::vector<PopupHitRect> rects;  // under rects_mu
  std::atomic<int32_t> hover_index{-1};
};

PopupHoverState& popup_hover_state();

// True while the popup is shown and the pixel point lies in one of its hit
// rectangles (offset by the origin).
bool popup_hit_test(double x, double y);
// The first rectangle with right > left containing the pixel point, or -1.
int32_t popup_rect_index_at(double x, double y);

}  // namespace quillon::platform::macos
