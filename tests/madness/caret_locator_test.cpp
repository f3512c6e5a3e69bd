#include <gtest/gtest.h>

#include "madness/caret_locator.h"

using namespace quillon::madness;

TEST(CaretLocator, TheBarIsThreePointsWideAndTheCaretsHeightOr22PointsHigh) {
  struct Case {
    int32_t x, y, h;
    double scale;
    LocatorBar bar;
  } cases[] = {
      {100, 200, 18, 1.0, {99, 182, 3, 18}},
      {100, 200, 0, 1.0, {99, 178, 3, 22}},   // unknown height: 22 x s
      {100, 200, -1, 2.0, {97, 156, 6, 44}},  // scale 2: 6 wide, 44 high
      {100, 200, 0, 0.5, {99, 178, 3, 22}},   // scales below 1 count as 1
      {100, 200, 0, 1.5, {98, 167, 5, 33}},   // 4.5 rounds away from zero
      {-40, 10, 10, 1.0, {-41, 0, 3, 10}},
  };
  for (const auto& c : cases) EXPECT_EQ(madness_locator_bar(c.x, c.y, c.h, c.scale), c.bar) << c.x << " " << c.scale;
}
