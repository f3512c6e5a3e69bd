// The badges: occlusion, order, the nine-badge limit and the clamp.
#include <gtest/gtest.h>

#include "power_user/window_numbers.h"

using namespace quillon::power_user;

namespace {

VisibleWindow win(int32_t n, PixelBox w, PixelBox d = {0, 0, 1920, 1080}) { return {n, w, d}; }

TEST(WindowNumbers, HiddenWhenLessThan5000SquarePixelsOfBoundingBoxStayVisible) {
  const PixelBox window{100, 100, 500, 400};
  struct Case {
    std::vector<PixelBox> covered;
    bool hidden;
  } cases[] = {
      {{}, false},
      {{{0, 0, 2000, 2000}}, true},                           // fully covered
      {{{150, 0, 2000, 2000}}, false},                        // a 50 x 300 strip stays: 15000
      {{{110, 0, 2000, 2000}}, true},                         // a 10 x 300 strip: 3000
      {{{0, 0, 2000, 380}, {0, 0, 480, 2000}}, true},         // a 20 x 20 corner: 400
      {{{0, 0, 300, 2000}, {320, 0, 2000, 2000}}, false},     // a 20 x 300 gap: 6000
  };
  for (const auto& c : cases) EXPECT_EQ(window_hidden(window, c.covered), c.hidden) << c.covered.size();
}

TEST(WindowNumbers, TenWindowsGiveNineBadgesLeftDisplayFirst) {
  const PixelBox left{0, 0, 1920, 1080}, right{1920, 0, 3840, 1080};
  std::vector<VisibleWindow> list;
  // Front to back: the right display's windows first.
  for (int i = 0; i < 5; ++i) list.push_back(win(200 + i, {1920 + 100 * i, 50, 2500 + 100 * i, 500}, right));
  for (int i = 0; i < 5; ++i) list.push_back(win(100 + i, {100 * (4 - i), 200 - 10 * i, 600, 700}, left));
  auto badges = number_windows(list);
  ASSERT_EQ(badges.size(), 9u);
  std::vector<int32_t> order;
  for (const auto& b : badges) order.push_back(b.window);
  EXPECT_EQ(order, (std::vector<int32_t>{104, 103, 102, 101, 100, 200, 201, 202, 203}));
  EXPECT_EQ(badges.front().number, 1);
  EXPECT_EQ(badges.back().number, 9);
}

TEST(WindowNumbers, SameLeftEdgeSortsByTopAndBadgesClampIntoTheDisplay) {
  auto badges = number_windows({win(1, {300, 500, 900, 900}), win(2, {300, 100, 900, 400}),
                                win(3, {-50, -20, 200, 300}), win(4, {1900, 1100, 2400, 1400})});
  ASSERT_EQ(badges.size(), 4u);
  EXPECT_EQ(badges[0], (WindowNumberBadge{3, 0, 0, 1}));
  EXPECT_EQ(badges[1], (WindowNumberBadge{2, 300, 100, 2}));
  EXPECT_EQ(badges[2], (WindowNumberBadge{1, 300, 500, 3}));
  EXPECT_EQ(badges[3], (WindowNumberBadge{4, 1900, 1079, 4}));
}

}  // namespace
