// The drop gesture's click sequence: double and triple clicks, the 500 ms
// and 6-point edges, a click elsewhere, and the third-click watcher.
#include <gtest/gtest.h>

#include "tether/push/drop_clicks.h"

namespace quillon::tether {
namespace {

DropPress click(int64_t at, double x, double y, bool triple) {
  DropPress p;
  p.at_ms = at;
  p.x = x;
  p.y = y;
  p.eligible = p.inbox_has_item = p.available = true;
  p.triple = triple;
  return p;
}

TEST(DropClicks, DoubleClickClaimsTheSecondPressWithinItsEdges) {
  struct Case {
    const char* what;
    int64_t dt;
    double dx, dy;
    bool claims;
  };
  const Case cases[] = {
      {"500 ms, 6 points", 500, 6.0, -6.0, true},
      {"501 ms", 501, 0, 0, false},
      {"6.1 points across", 10, 6.1, 0, false},
      {"6.1 points down", 10, 0, 6.1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DropClicks d;
    EXPECT_FALSE(d.press(click(1000, 100, 100, false)).swallow);
    EXPECT_FALSE(d.release().swallow);
    auto second = d.press(click(1000 + c.dt, 100 + c.dx, 100 + c.dy, false));
    EXPECT_EQ(second.swallow, c.claims);
    auto rel = d.release();
    EXPECT_EQ(rel.swallow, c.claims);
    EXPECT_EQ(rel.gesture, c.claims ? std::optional<std::string>("double-click") : std::nullopt);
  }
}

TEST(DropClicks, TripleClickHoldsTheSecondAndFiresOnTheThird) {
  DropClicks d;
  d.press(click(0, 10, 10, true));
  d.release();
  auto second = d.press(click(200, 12, 10, true));
  EXPECT_TRUE(second.swallow);
  ASSERT_TRUE(second.watch);
  auto rel2 = d.release();
  EXPECT_TRUE(rel2.swallow);
  EXPECT_FALSE(rel2.gesture) << "the second release only belongs to the held-back press";
  EXPECT_EQ(d.state(), 2);
  EXPECT_TRUE(d.press(click(400, 13, 11, true)).swallow);
  EXPECT_EQ(d.release().gesture, std::optional<std::string>("triple-click"));
  EXPECT_FALSE(d.third_click_timeout(*second.watch, 12, 10).acted) << "the watcher finds the sequence done";
}

TEST(DropClicks, WatcherReplaysClickTwoOnlyWhereItWas) {
  for (bool moved : {false, true}) {
    DropClicks d;
    d.press(click(0, 10, 10, true));
    d.release();
    auto second = d.press(click(100, 10, 10, true));
    d.release();
    auto out = d.third_click_timeout(*second.watch, moved ? 17 : 16, 10);
    EXPECT_TRUE(out.acted);
    EXPECT_EQ(out.replay, !moved);
    EXPECT_EQ(d.state(), 0);
  }
}

TEST(DropClicks, AClickElsewhereBreaksASequenceAndStartsANewOne) {
  DropClicks d;
  d.press(click(0, 10, 10, true));
  d.release();
  auto second = d.press(click(100, 10, 10, true));
  d.release();
  EXPECT_FALSE(d.press(click(200, 300, 300, true)).swallow);
  EXPECT_EQ(d.state(), 1);
  EXPECT_FALSE(d.third_click_timeout(*second.watch, 10, 10).acted);

  // An ineligible click or an empty inbox resets; the emergency release too.
  auto plain = click(250, 300, 300, true);
  plain.eligible = false;
  d.press(plain);
  EXPECT_EQ(d.state(), 0);
  EXPECT_FALSE(d.involved(false));
  d.press(click(300, 1, 1, false));
  EXPECT_TRUE(d.press(click(350, 1, 1, false)).swallow);
  d.reset();
  EXPECT_FALSE(d.claimed());
  EXPECT_FALSE(d.release().swallow);
}

}  // namespace
}  // namespace quillon::tether
