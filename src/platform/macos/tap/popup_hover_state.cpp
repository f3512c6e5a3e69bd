#include "platform/macos/tap/popup_hover_state.h"

namespace quillon::platform::macos {

PopupHoverState& popup_hover_state() {
  static auto* s = new PopupHoverState;
  return *s;
}

int32_t popup_rect_index_at(double x, double y) {
  auto& s = popup_hover_state();
  double ox = s.origin_x.load(), oy = s.origin_y.load();
  std::lock_guard g(s.rects_mu);
  for (size_t i = 0; i < s.rects.size(); ++i) {
    const auto& r = s.rects[i];
    if (r.right <= r.left) continue;
    if (r.left + ox <= x && x < r.right + ox && r.top + oy <= y && y < r.bottom + oy) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

bool popup_hit_test(double x, double y) {
  return popup_hover_state().visible.load() && popup_rect_index_at(x, y) >= 0;
}

}  // namespace quillon::platform::macos
