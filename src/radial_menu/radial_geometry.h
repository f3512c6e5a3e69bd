// The radial menu's geometry, shared by the show and the hit test: the
// menu's size by item count and scale, and which item (and which half of a
// split item) lies under a pointer offset from the centre. The page draws
// with the same fractions of the size: outer radius 0.42, dead zone 0.1,
// centre button 0.06, a split at 0.6 of the ring's depth with a gap of 0.01.
// Pure; any thread; the hit test allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillon::radial_menu {

inline constexpr int32_t kHoverCenterButton = -2;
inline constexpr int32_t kHoverNone = -1;

// 400 below 4 items, 480 for 4 to 6, 560 from 7.
int32_t radial_logical_size(size_t items);
// logical × scale truncated toward zero, clamped to 32 bits (NaN gives 0).
int32_t radial_scaled(double value);
// The window's height: the size, plus 48 × scale for the "pixel" skin.
int32_t radial_window_height(int32_t size, double scale, std::string_view skin);

struct RadialHit {
  int32_t index = kHoverNone;
  int32_t part = -1;  // 0 inner, 1 outer, -1 none
};

// The sector under (dx, dy) (y grows downward) for n items on a menu of
// size t. `split_at(i)` answers 1 when item i is split, 0 when it is not,
// and -1 when the list (replaced meanwhile) no longer holds it.
template <typename SplitAt>
RadialHit radial_hit(double dx, double dy, double t, size_t n, bool center_button, SplitAt split_at);

int32_t radial_sector(double dx, double dy, size_t n);

}  // namespace quillon::radial_menu

#include <cmath>

namespace quillon::radial_menu {

template <typename SplitAt>
RadialHit radial_hit(double dx, double dy, double t, size_t n, bool center_button, SplitAt split_at) {
  if (n == 0) return {};
  const double r = std::hypot(dx, dy);
  if (center_button && r < 0.06 * t) return {kHoverCenterButton, -1};
  if (r < 0.1 * t) return {};
  const int32_t s = radial_sector(dx, dy, n);
  const int kind = split_at(static_cast<size_t>(s));
  if (kind < 0) return {s, -1};
  if (kind == 0) return {s, 0};
  const double b = (0.42 * t - 0.1 * t) * 0.6 + 0.1 * t;
  if (r < b) return {s, 0};
  if (r < b + 0.01 * t) return {};
  return {s, 1};
}

}  // namespace quillon::radial_menu
