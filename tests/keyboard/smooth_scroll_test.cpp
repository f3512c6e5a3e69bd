// A smooth scroll's twelve steps: the amount divided, the remainder last.
#include <gtest/gtest.h>

#include "keyboard/smooth_scroll.h"

namespace quillon::keyboard {
namespace {

TEST(SmoothScroll, TwelveStepsWithTheRemainderLast) {
  struct Case {
    int32_t amount;
    int32_t each, last;
  } cases[] = {{30, 2, 8}, {-30, -2, -8}, {5, 0, 5}, {360, 30, 30}, {1, 0, 1}};
  for (const auto& c : cases) {
    auto steps = smooth_scroll_steps(c.amount);
    for (int i = 0; i < kSmoothScrollSteps - 1; ++i) EXPECT_EQ(steps[i], c.each) << c.amount;
    EXPECT_EQ(steps.back(), c.last) << c.amount;
  }
}

}  // namespace
}  // namespace quillon::keyboard
