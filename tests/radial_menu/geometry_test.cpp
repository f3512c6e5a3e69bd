// Size by item count and scale, and the hit test's centre button, dead
// zone, sectors and split halves.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "radial_menu/radial_geometry.h"

namespace quillon::radial_menu {
namespace {

TEST(RadialGeometry, SizeByItemCountTimesScaleAndPixelSkinHeight) {
  const std::pair<size_t, int32_t> sizes[] = {{1, 400}, {3, 400}, {4, 480}, {6, 480}, {7, 560}, {12, 560}};
  for (const auto& [n, size] : sizes) EXPECT_EQ(radial_logical_size(n), size) << n;
  EXPECT_EQ(radial_scaled(480 * 2.0), 960);
  EXPECT_EQ(radial_scaled(400 * 1.25), 500);
  EXPECT_EQ(radial_scaled(std::nan("")), 0);
  EXPECT_EQ(radial_scaled(1e12), INT32_MAX);
  EXPECT_EQ(radial_window_height(960, 2.0, "pixel"), 1056);
  EXPECT_EQ(radial_window_height(960, 2.0, "default"), 960);
}

RadialHit at(double deg, double r, size_t n, bool button, bool split) {
  const double t = 480, a = deg * std::numbers::pi / 180.0;
  return radial_hit(std::sin(a) * r * t, -std::cos(a) * r * t, t, n, button,
                    [split](size_t) { return split ? 1 : 0; });
}

TEST(RadialGeometry, HitTestTable) {
  struct Case {
    double deg, r;
    size_t n;
    bool button, split;
    int32_t index, part;
  };
  const double b = (0.42 - 0.1) * 0.6 + 0.1;  // the split radius
  const Case cases[] = {
      {0, 0.0, 4, true, false, -2, -1},       // centre button
      {0, 0.0, 4, false, false, -1, -1},      // dead centre without a button
      {0, 0.08, 4, true, false, -1, -1},      // dead zone outside the button
      {0, 0.2, 0, false, false, -1, -1},      // no items
      {0, 0.2, 4, false, false, 0, 0},        // straight above
      {90, 0.2, 4, false, false, 1, 0},       // straight right
      {180, 0.2, 4, false, false, 2, 0},      // straight below
      {270, 0.2, 4, false, false, 3, 0},      // straight left
      {350, 0.3, 4, false, false, 3, 0},      // just left of the top
      {10, 0.3, 1, false, false, 0, 0},       // one item: the whole ring
      {45, b - 0.02, 4, false, true, 0, 0},   // inner half of a split
      {45, b + 0.005, 4, false, true, -1, -1},// the gap between the halves
      {45, b + 0.03, 4, false, true, 0, 1},   // outer half
  };
  for (const auto& c : cases) {
    RadialHit h = at(c.deg, c.r, c.n, c.button, c.split);
    EXPECT_EQ(h.index, c.index) << c.deg << "° r=" << c.r << " n=" << c.n;
    EXPECT_EQ(h.part, c.part) << c.deg << "° r=" << c.r << " n=" << c.n;
  }
  // An item the list no longer holds: its index, no part.
  RadialHit gone = radial_hit(0, -100, 480, 4, false, [](size_t) { return -1; });
  EXPECT_EQ(gone.index, 0);
  EXPECT_EQ(gone.part, -1);
}

}  // namespace
}  // namespace quillon::radial_menu
