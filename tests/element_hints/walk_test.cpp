// The walk on host trees: what is kept, what is clipped, where it stops.
#include <gtest/gtest.h>

#include <algorithm>

#include "element_hints/walk.h"
#include "host_tree.h"
#include "platform/host/accessibility.h"

using namespace quillon;
using namespace quillon::element_hints;
using quillon::testing::el;

namespace {

class Walk : public ::testing::Test {
 protected:
  void TearDown() override { platform::host::apps_reset(); }

  WalkOutcome walk(std::vector<platform::host::AppElementSpec> tree, const WalkLimits& limits = {}) {
    const int32_t number = quillon::testing::launch_tree("com.example.walk", std::move(tree));
    auto app = platform::host::apps_frontmost();
    platform::host::AxElement window{platform::host::AxKind::Window, app->pid, number, 0, 0};
    return element_hints_walk(window, {100, 100, 800, 600}, limits);
  }

  static std::vector<std::string> titles(const WalkOutcome& o) {
    std::vector<std::string> out;
    for (const auto& e : o.kept) {
      platform::host::AxValue v;
      platform::host::ax_copy_attribute_value(e.element, "AXTitle", v);
      out.push_back(std::get<std::string>(v));
    }
    return out;
  }
};

TEST_F(Walk, KeepsVisibleEnabledClickableControlsInWalkOrder) {
  auto disabled = el("AXButton", 400, 120, 60, 20, "disabled");
  disabled.enabled = false;
  auto o = walk({
      el("AXGroup", 100, 100, 800, 100, "group",
         {el("AXLink", 110, 110, 50, 20, "link"), el("AXStaticText", 170, 110, 50, 20, "text")}),
      el("AXButton", 200, 120, 60, 20, "ok", {el("AXLink", 205, 125, 20, 10, "inside-button")}),
      el("AXButton", 201, 121, 61, 19, "ok-again"),  // within 2 points of "ok"
      el("AXButton", 300, 120, 60, 20, "far-enough"),
      el("AXButton", 303, 120, 60, 20, "three-points-off"),
      disabled,
      el("AXButton", 2000, 120, 60, 20, "outside-window"),
      el("AXButton", 500, 120, 0, 20, "no-width"),
      el("AXScrollArea", 100, 300, 400, 100, "scroll",
         {el("AXCheckBox", 120, 320, 40, 20, "visible-row"), el("AXCheckBox", 120, 460, 40, 20, "scrolled-out"),
          el("AXCheckBox", 120, 399.5, 40, 20, "half-point-left"),
          el("AXGroup", 100, 380, 400, 200, "tall", {el("AXRadioButton", 300, 390, 30, 30, "straddles")})}),
  });
  EXPECT_EQ(titles(o), (std::vector<std::string>{"link", "ok", "far-enough", "three-points-off", "visible-row",
                                                 "straddles"}));
  EXPECT_FALSE(o.truncated);
}

TEST_F(Walk, ADuplicateIsFoundWhereverItsFrameLies) {
  // Pairs of frames (x, y, w, h) where the second is tested against the
  // first: within 2 points on every side is a duplicate, also across any
  // boundary of 2 points and at exactly 2 points.
  struct Case {
    double x1, y1, w1, h1, x2, y2, w2, h2;
    bool duplicate;
  };
  const Case cases[] = {
      {101.9, 150, 40, 20, 102.1, 150, 40, 20, true},  // either side of a whole multiple of 2
      {103.9, 150, 40, 20, 102.1, 150, 40, 20, true},  // the second lies left of the first
      {110, 150, 40, 20, 112, 152, 42, 22, true},      // exactly 2 points off on every side
      {110, 150, 40, 20, 112.01, 150, 40, 20, false},
      {110, 150, 40, 20, 110, 147.99, 40, 20, false},
      {110, 150, 40, 20, 110, 150, 40, 22.5, false},  // the same corner, another size
      {199.5, 199.5, 40, 20, 201.5, 201.5, 40, 20, true},
  };
  for (const auto& c : cases) {
    auto o = walk({el("AXButton", c.x1, c.y1, c.w1, c.h1, "first"), el("AXButton", c.x2, c.y2, c.w2, c.h2, "second")});
    const std::vector<std::string> expected =
        c.duplicate ? std::vector<std::string>{"first"} : std::vector<std::string>{"first", "second"};
    EXPECT_EQ(titles(o), expected)
        << c.x1 << "," << c.y1 << " against " << c.x2 << "," << c.y2;
    platform::host::apps_reset();
  }
  // One kept element among many others: a duplicate of it is still found.
  std::vector<platform::host::AppElementSpec> many;
  for (int i = 0; i < 40; ++i) many.push_back(el("AXLink", 110 + (i % 10) * 30, 110 + (i / 10) * 30, 20, 20, std::to_string(i)));
  many.push_back(el("AXLink", 111.5, 141.5, 21, 19, "copy-of-10"));
  auto o = walk(many);
  EXPECT_EQ(o.kept.size(), 40u);
  EXPECT_EQ(titles(o).back(), "39");
}

TEST_F(Walk, StopsAtItsLimitsAndSaysSo) {
  std::vector<platform::host::AppElementSpec> many;
  for (int i = 0; i < 30; ++i) many.push_back(el("AXLink", 100 + i * 10, 110, 8, 8, std::to_string(i)));
  auto counted = walk(many, WalkLimits{10, kWalkMaxDepth, kWalkDeadline});
  EXPECT_TRUE(counted.truncated);
  EXPECT_EQ(counted.visited, 10u);  // the window and nine links
  EXPECT_EQ(counted.kept.size(), 9u);
  platform::host::apps_reset();

  // A chain of groups 5 deep holding a link: depth 3 does not reach it.
  auto deep = el("AXLink", 150, 150, 20, 20, "deep");
  for (int i = 0; i < 5; ++i) deep = el("AXGroup", 100, 100, 800, 600, "", {deep});
  auto shallow = walk({deep, el("AXLink", 300, 300, 20, 20, "near")}, WalkLimits{kWalkMaxVisited, 3, kWalkDeadline});
  EXPECT_TRUE(shallow.truncated);
  EXPECT_EQ(titles(shallow), std::vector<std::string>{"near"});  // a too-deep branch does not end the walk
  platform::host::apps_reset();

  auto late = walk(many, WalkLimits{kWalkMaxVisited, kWalkMaxDepth, std::chrono::milliseconds(0)});
  EXPECT_TRUE(late.truncated);
  EXPECT_TRUE(late.kept.empty());
}

TEST_F(Walk, AnUnreachableWindowGivesNothing) {
  platform::host::AxElement gone{platform::host::AxKind::Window, 999999, 4242, 0, 0};
  auto o = element_hints_walk(gone, {0, 0, 100, 100});
  EXPECT_TRUE(o.kept.empty());
  EXPECT_EQ(o.visited, 1u);
}

}  // namespace
