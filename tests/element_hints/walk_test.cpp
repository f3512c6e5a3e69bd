// The walk on host trees: what is kept, what is clipped, where it stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <set>

#include "element_hints/walk.h"
#include "host_tree.h"
#include "platform/host/accessibility.h"
#include "support/instant_clock.h"

using namespace quillon;
using namespace quillon::element_hints;
using quillon::testing::el;
namespace host = quillon::platform::host;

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

TEST_F(Walk, ASlowApplicationIsCutAtTheFirstElementPastTheDeadline) {
  // Every answer of the application takes 100 ms on a clock that moves only
  // by them: the window's five attributes one by one (500 ms), then 100 ms for
  // each element. With a deadline of 1 s the elements read at 500, 600, ...,
  // 900 ms are walked and the one at 1000 ms is not, for any size of tree and
  // any deadline that falls between two answers.
  auto clock = std::make_shared<quillon::testing::InstantClock>(core::WallTime{});
  core::set_clock(clock);
  struct Case {
    int elements, deadline_ms;
    size_t visited;
  };
  for (const Case c : {Case{30, 1000, 6}, Case{30, 1050, 7}, Case{30, 700, 3}, Case{30, 550, 2}, Case{4, 1000, 5},
                       Case{30, 2500, 21}}) {
    std::vector<platform::host::AppElementSpec> links;
    for (int i = 0; i < c.elements; ++i) links.push_back(el("AXLink", 100 + i * 10, 110, 8, 8, std::to_string(i)));
    platform::host::AppLaunch l{"com.example.slow", "Slow", "", true};
    l.options.ax_delay_ms = 100;
    platform::host::AppWindowSpec w;
    w.frame = {100, 100, 800, 600};
    w.elements = std::move(links);
    l.windows.push_back(std::move(w));
    auto app = platform::host::apps_by_pid(platform::host::apps_launch(l).value());
    const platform::host::AxElement window{platform::host::AxKind::Window, app->pid, app->windows.front().number, 0, 0};
    const auto o = element_hints_walk(window, {100, 100, 800, 600},
                                      WalkLimits{kWalkMaxVisited, kWalkMaxDepth, std::chrono::milliseconds(c.deadline_ms)});
    EXPECT_EQ(o.visited, c.visited) << c.elements << " elements, deadline " << c.deadline_ms << " ms";
    EXPECT_EQ(o.truncated, c.visited <= static_cast<size_t>(c.elements)) << c.deadline_ms;
    EXPECT_EQ(o.kept.size(), c.visited - 1) << c.deadline_ms;
    platform::host::apps_reset();
  }
  core::set_clock(nullptr);
}

// The walk as its description reads, one attribute call at a time, with the
// kept frames compared one by one and the roles looked up by name.
struct PlainWalk {
  const WalkLimits& limits;
  WalkOutcome out;
  bool stopped = false;

  static bool in(const std::set<std::string>& roles, const std::string& role) { return roles.count(role) > 0; }
  static const std::set<std::string>& clickable() {
    static const std::set<std::string> r = {
        "AXButton",   "AXLink",      "AXMenuItem", "AXMenuButton",         "AXPopUpButton", "AXCheckBox",
        "AXRadioButton", "AXTextField", "AXTextArea", "AXComboBox",         "AXDisclosureTriangle", "AXRow",
        "AXCell",     "AXSlider",    "AXIncrementor", "AXColorWell",       "AXSegmentedControl"};
    return r;
  }
  static const std::set<std::string>& clips() {
    static const std::set<std::string> r = {"AXScrollArea", "AXTable", "AXOutline", "AXList", "AXBrowser", "AXWebArea"};
    return r;
  }
  static const std::set<std::string>& leaves() {
    static const std::set<std::string> r = {"AXButton",    "AXMenuButton", "AXPopUpButton", "AXCheckBox",
                                            "AXRadioButton", "AXTextField", "AXTextArea",   "AXComboBox",
                                            "AXSlider",    "AXIncrementor"};
    return r;
  }

  void node(const host::AxElement& element, const PointRect& clip, int depth) {
    if (out.visited >= limits.max_visited) {
      out.truncated = stopped = true;
      return;
    }
    if (depth > limits.max_depth) {
      out.truncated = true;
      return;
    }
    ++out.visited;
    host::AxValue role_v, pos_v, size_v, enabled_v, children_v;
    if (host::ax_copy_attribute_value(element, "AXRole", role_v) == host::kAxErrorInvalidUIElement) return;
    host::ax_copy_attribute_value(element, "AXPosition", pos_v);
    host::ax_copy_attribute_value(element, "AXSize", size_v);
    host::ax_copy_attribute_value(element, "AXEnabled", enabled_v);
    host::ax_copy_attribute_value(element, "AXChildren", children_v);
    const std::string role = std::holds_alternative<std::string>(role_v) ? std::get<std::string>(role_v) : "";
    const bool enabled = !std::holds_alternative<bool>(enabled_v) || std::get<bool>(enabled_v);
    PointRect child_clip = clip;
    std::optional<PointRect> frame;
    if (std::holds_alternative<host::AxPoint>(pos_v) && std::holds_alternative<host::AxSize>(size_v)) {
      const auto p = std::get<host::AxPoint>(pos_v);
      const auto z = std::get<host::AxSize>(size_v);
      if (z.width > 0 && z.height > 0) {
        const PointRect f{p.x, p.y, z.width, z.height};
        const double left = std::max(f.x, clip.x), top = std::max(f.y, clip.y);
        const double right = std::min(f.x + f.w, clip.x + clip.w), bottom = std::min(f.y + f.h, clip.y + clip.h);
        if (right - left < 1.0 || bottom - top < 1.0) return;
        if (in(clips(), role)) child_clip = {left, top, right - left, bottom - top};
        frame = f;
      }
    }
    if (frame && enabled && in(clickable(), role)) {
      bool duplicate = false;
      for (const auto& k : out.kept) {
        duplicate = duplicate || (std::abs(k.frame.x - frame->x) <= kDuplicateSlack &&
                                  std::abs(k.frame.y - frame->y) <= kDuplicateSlack &&
                                  std::abs(k.frame.w - frame->w) <= kDuplicateSlack &&
                                  std::abs(k.frame.h - frame->h) <= kDuplicateSlack);
      }
      if (!duplicate) out.kept.push_back({role, element, *frame});
    }
    if (in(leaves(), role) || !std::holds_alternative<std::vector<host::AxElement>>(children_v)) return;
    for (host::AxElement child : std::get<std::vector<host::AxElement>>(children_v)) {
      host::ax_set_messaging_timeout(child, kWalkMessagingTimeout);
      node(child, child_clip, depth + 1);
      if (stopped) return;
    }
  }
};

// Random trees of known, unknown and look-alike roles, with frames that
// often repeat another's within and just beyond the slack.
struct RandomTree {
  std::mt19937 rng;
  std::vector<PointRect> made;

  double pick(double lo, double hi, double step) {
    return lo + step * std::uniform_int_distribution<int>(0, static_cast<int>((hi - lo) / step))(rng);
  }
  std::string role() {
    static const char* const kRolesSeen[] = {
        "AXButton",  "AXLink",      "AXMenuItem",  "AXMenuButton", "AXPopUpButton", "AXCheckBox",  "AXRadioButton",
        "AXTextField", "AXTextArea", "AXComboBox", "AXDisclosureTriangle", "AXRow",   "AXCell",      "AXSlider",
        "AXIncrementor", "AXColorWell", "AXSegmentedControl", "AXScrollArea", "AXTable", "AXOutline", "AXList",
        "AXBrowser", "AXWebArea",   "AXGroup",     "AXStaticText", "AXImage",      "AXRo",        "AXRows",
        "AXButtom",  "axbutton",    "AXBut",       "AXLinkk",     "AXCel",        "AXTab",       "AXLis",
        "AXSplitGroup", "AXToolbar", "",           "AX",          "AXRowAXRow",   "AXButton ",   "AXCellX",
        // a role's length, one letter off where roles are told apart only by a full comparison
        "AXCeXl", "AXTaXle", "AXBuXton", "AYTextField", "AXSegmenXXdControl", "AXDisclosXreTriangle"};
    return kRolesSeen[std::uniform_int_distribution<size_t>(0, std::size(kRolesSeen) - 1)(rng)];
  }
  host::HostRect frame() {
    PointRect f;
    const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
    if (kind < 4 && !made.empty()) {  // near another frame: within, at or beyond the slack
      f = made[std::uniform_int_distribution<size_t>(0, made.size() - 1)(rng)];
      f.x += pick(-3, 3, 0.25);
      f.y += pick(-3, 3, 0.25);
      f.w += pick(-2.5, 2.5, 0.5);
      f.h += pick(-2.5, 2.5, 0.5);
    } else {
      f = {pick(40, 960, 0.5), pick(40, 760, 0.5), pick(-5, 300, 0.5), pick(-5, 200, 0.5)};
    }
    if (kind == 9) f.x = std::uniform_real_distribution<double>(0, 1000)(rng);  // not on any grid
    made.push_back(f);
    return {f.x, f.y, f.w, f.h};
  }
  // A subtree of `size` elements. Near the top mostly containers over much
  // of the window (some of them clipping, some reaching out of it), so that
  // most of the tree is walked.
  host::AppElementSpec element(int depth, int size) {
    static const char* const kContainers[] = {"AXGroup", "AXScrollArea", "AXTable", "AXList", "AXRow",
                                              "AXCell",  "AXWebArea",    "AXSplitGroup", "AXOutline"};
    host::AppElementSpec e{role(), frame(), "", std::uniform_int_distribution<int>(0, 9)(rng) != 0};
    if (depth < 2 && std::uniform_int_distribution<int>(0, 5)(rng) != 0) {
      e.role = kContainers[std::uniform_int_distribution<size_t>(0, std::size(kContainers) - 1)(rng)];
      e.frame = {pick(60, 400, 10), pick(60, 300, 10), pick(200, 700, 10), pick(150, 600, 10)};
      made.push_back({e.frame.x, e.frame.y, e.frame.width, e.frame.height});
    }
    e.children = trees(depth + 1, size - 1);
    return e;
  }
  // `size` elements in a few subtrees of random sizes.
  std::vector<host::AppElementSpec> trees(int depth, int size) {
    std::vector<host::AppElementSpec> out;
    while (size > 0) {
      const int part = std::uniform_int_distribution<int>(1, std::max(1, depth == 0 ? size / 3 : size / 2 + 1))(rng);
      out.push_back(element(depth, std::min(part, size)));
      size -= std::min(part, size);
    }
    return out;
  }
};

TEST_F(Walk, KeepsWhatAPlainWalkKeepsOnRandomTrees) {
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    RandomTree gen{std::mt19937(seed), {}};
    std::vector<host::AppElementSpec> tree = gen.trees(0, std::uniform_int_distribution<int>(1, 400)(gen.rng));
    WalkLimits limits;
    if (seed % 3 == 0) limits.max_visited = std::uniform_int_distribution<size_t>(1, 200)(gen.rng);
    if (seed % 4 == 0) limits.max_depth = std::uniform_int_distribution<int>(0, 5)(gen.rng);
    const int32_t number = quillon::testing::launch_tree("com.example.walk", std::move(tree));
    host::AxElement window{host::AxKind::Window, host::apps_frontmost()->pid, number, 0, 0};
    const PointRect clip{100, 100, 800, 600};
    const WalkOutcome fast = element_hints_walk(window, clip, limits);
    PlainWalk plain{limits, {}};
    plain.node(window, clip, 0);
    EXPECT_EQ(fast.visited, plain.out.visited) << "seed " << seed;
    EXPECT_EQ(fast.truncated, plain.out.truncated) << "seed " << seed;
    ASSERT_EQ(fast.kept.size(), plain.out.kept.size()) << "seed " << seed;
    for (size_t i = 0; i < fast.kept.size(); ++i) {
      const WalkEntry &a = fast.kept[i], &b = plain.out.kept[i];
      EXPECT_EQ(a.role, b.role) << "seed " << seed << " entry " << i;
      EXPECT_EQ(a.element.index, b.element.index) << "seed " << seed << " entry " << i;
      EXPECT_EQ(a.element.timeout, b.element.timeout) << "seed " << seed << " entry " << i;
      EXPECT_TRUE(a.frame.x == b.frame.x && a.frame.y == b.frame.y && a.frame.w == b.frame.w && a.frame.h == b.frame.h)
          << "seed " << seed << " entry " << i;
    }
    host::apps_reset();
  }
}

TEST_F(Walk, AnUnreachableWindowGivesNothing) {
  platform::host::AxElement gone{platform::host::AxKind::Window, 999999, 4242, 0, 0};
  auto o = element_hints_walk(gone, {0, 0, 100, 100});
  EXPECT_TRUE(o.kept.empty());
  EXPECT_EQ(o.visited, 1u);
}

}  // namespace
