#include "platform/macos/tap/popup_hover_state.h"

#include "platform/macos/screen/displays.h"

namespace quillon::platform::macos {

PopupHoverState& popup_hover_state() {
  static auto* s = new PopupHoverState;
  return *s;
}

void popup_hit_rects_set(const std::vector<PopupRectXywh>& rects, double scale) {
  int32_t p = round_to_i32(kPopupHitMargin * scale);
  std::vector<PopupHitRect> out;
  out.reserve(rects.size());
  for (const auto& r : rects) out.push_back({r.x - p, r.y - p, r.x + r.w + p, r.y + r.h + p});
  auto& s = popup_hover_state();
  std::lock_guard g(s.rects_mu);
  s.hit_rects = std::move(out);
}

void popup_row_rects_set(const std::vector<PopupRectXywh>& rects) {
  std::vector<PopupHitRect> out;
  out.reserve(rects.size());
  for (const auto& r : rects) out.push_back({r.x, r.y, r.x + r.w, r.y + r.h});
  auto& s = popup_hover_state();
  std::lock_guard g(s.rects_mu);
  s.rows = std::move(out);
}

void popup_hover_reset() {
  auto& s = popup_hover_state();
  s.placed.store(false);
  s.hover_index.store(-1);
  std::lock_guard g(s.rects_mu);
  s.hit_rects.clear();
  s.rows.clear();
}

int32_t popup_rect_index_at(double x, double y) {
  auto& s = popup_hover_state();
  double ox = s.origin_x.load(), oy = s.origin_y.load();
  std::lock_guard g(s.rects_mu);
  for (size_t i = 0; i < s.rows.size(); ++i) {
    const auto& r = s.rows[i];
    if (r.right <= r.left) continue;
    if (r.left + ox <= x && x < r.right + ox && r.top + oy <= y && y < r.bottom + oy) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

bool popup_hit_test(double x, double y) {
  auto& s = popup_hover_state();
  if (!s.placed.load()) return false;
  double ox = s.origin_x.load(), oy = s.origin_y.load();
  std::lock_guard g(s.rects_mu);
  for (const auto& r : s.hit_rects)
    if (r.left + ox <= x && x <= r.right + ox && r.top + oy <= y && y <= r.bottom + oy) return true;
  return false;
}

}  // namespace quillon::platform::macos
