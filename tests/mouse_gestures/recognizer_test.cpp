#include "mouse_gestures/recognizer.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillon::mouse_gestures {
namespace {

using D = GestureDirection;
using K = GestureMatch::Kind;

// A straight stroke from `from`, `len` pixels at `deg` degrees, sampled every 4 pixels.
std::vector<GesturePoint> stroke(GesturePoint from, double deg, double len) {
  std::vector<GesturePoint> pts;
  const double rad = deg / 57.29577951308232;
  for (double t = 0; t <= len + 1e-9; t += 4)
    pts.push_back({from.x + static_cast<int32_t>(std::trunc(t * std::cos(rad))),
                   from.y + static_cast<int32_t>(std::trunc(t * std::sin(rad)))});
  return pts;
}

// Legs of a polyline: each leg starts where the last ended.
std::vector<GesturePoint> path(const std::vector<std::pair<double, double>>& legs) {
  std::vector<GesturePoint> pts{{0, 0}};
  for (auto [deg, len] : legs) {
    auto leg = stroke(pts.back(), deg, len);
    pts.insert(pts.end(), leg.begin() + 1, leg.end());
  }
  return pts;
}

std::string codes(const std::vector<GestureSegment>& segs) {
  std::string out;
  for (const auto& s : segs) out += std::string(gesture_direction_code(s.direction)) + " ";
  return out;
}

GestureSequence seq(std::vector<std::string> c) { return *gesture_directions_parse(c); }

TEST(GestureRecognizer, QuantizerBands) {
  struct Case {
    double deg;
    D want;
  } cases[] = {
      {0, D::R},     {15.5, D::R},   {15.6, D::DR}, {45, D::DR},    {74.4, D::DR}, {74.5, D::D},
      {90, D::D},    {180, D::L},    {200, D::UL},  {270, D::U},    {300, D::UR},  {344.5, D::R},
      {344.4, D::UR}, {359.9, D::R},
  };
  for (auto c : cases) {
    const double rad = c.deg / 57.29577951308232;
    EXPECT_EQ(gesture_quantize_direction(1000 * std::cos(rad), 1000 * std::sin(rad)), c.want) << c.deg;
  }
  EXPECT_EQ(gesture_octant_direction(-1), D::UR);
  EXPECT_EQ(gesture_octant_direction(8), D::R);
  auto [q, r] = gesture_quadrant_split(350);
  EXPECT_EQ(q, 0);
  EXPECT_DOUBLE_EQ(r, -10);
  EXPECT_FALSE(gesture_directions_parse({"r", "R"}));
  EXPECT_FALSE(gesture_directions_parse({" r"}));
}

TEST(GestureRecognizer, SegmentsOfSimpleStrokes) {
  EXPECT_TRUE(gesture_segments({{5, 5}}, 28).empty());
  EXPECT_TRUE(gesture_segments(stroke({0, 0}, 0, 27), 28).empty());
  EXPECT_TRUE(gesture_segments(stroke({0, 0}, 0, 100), 0).empty());

  auto right = gesture_segments(stroke({0, 0}, 0, 120), 28);
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(right[0].direction, D::R);
  EXPECT_NEAR(right[0].angle, 0, 0.5);
  EXPECT_NEAR(right[0].length, 120, 1);

  EXPECT_EQ(codes(gesture_segments(path({{0, 120}, {90, 120}}), 28)), "r d ");
  EXPECT_EQ(codes(gesture_segments(path({{270, 100}, {180, 100}, {90, 100}}), 28)), "u l d ");
}

TEST(GestureRecognizer, NinthChangeCutsThePath) {
  std::vector<std::pair<double, double>> legs;
  for (int i = 0; i < 11; ++i) legs.push_back({i % 2 ? 90.0 : 0.0, 60});
  auto segs = gesture_segments(path(legs), 28);
  ASSERT_EQ(segs.size(), 8u);
  EXPECT_EQ(codes(segs), "r d r d r d r d ");
  // The tail is not stretched to the last point after the cut.
  EXPECT_LT(segs.back().length, 70);
}

TEST(GestureRecognizer, MatchTable) {
  auto seg = [](double angle, double len, D dir) { return GestureSegment{angle, len, dir}; };
  struct Case {
    const char* name;
    std::vector<GestureSegment> segs;
    std::vector<GestureSequence> stored;
    K kind;
    size_t index;
    bool exact;
  } cases[] = {
      {"14deg matches r exactly", {seg(14, 100, D::R)}, {seq({"r"})}, K::Matched, 0, true},
      {"14deg matches dr, not exact", {seg(14, 100, D::R)}, {seq({"dr"})}, K::Matched, 0, false},
      {"14deg with r and dr stored", {seg(14, 100, D::R)}, {seq({"r"}), seq({"dr"})}, K::Ambiguous, 0, false},
      {"20deg: lenient finds r", {seg(20, 100, D::DR)}, {seq({"r"})}, K::Matched, 0, false},
      {"20deg: strict dr wins", {seg(20, 100, D::DR)}, {seq({"r"}), seq({"dr"})}, K::Matched, 1, true},
      {"corner diagonal drops out", {seg(0, 100, D::R), seg(45, 40, D::DR), seg(90, 100, D::D)}, {seq({"l"}), seq({"r", "d"})},
       K::Matched, 1, false},
      {"corner kept or dropped: ambiguous", {seg(0, 100, D::R), seg(45, 40, D::DR), seg(90, 100, D::D)},
       {seq({"r", "dr", "d"}), seq({"r", "d"})}, K::Ambiguous, 0, false},
      {"long corner stays", {seg(0, 100, D::R), seg(45, 70, D::DR), seg(90, 100, D::D)}, {seq({"r", "d"})}, K::NoMatch, 0,
       false},
      {"short lead-in hook", {seg(270, 30, D::U), seg(0, 100, D::R)}, {seq({"r"})}, K::Matched, 0, false},
      {"short tail hook", {seg(0, 100, D::R), seg(90, 30, D::D)}, {seq({"r"})}, K::Matched, 0, false},
      {"tail of 0.35 stays", {seg(0, 100, D::R), seg(90, 35, D::D)}, {seq({"r"})}, K::NoMatch, 0, false},
      {"runs merge: r r never matches", {seg(0, 100, D::R), seg(14, 100, D::DR)}, {seq({"r", "r"})}, K::NoMatch, 0, false},
      {"same directions twice", {seg(0, 100, D::R)}, {seq({"r"}), seq({"u"}), seq({"r"})}, K::Ambiguous, 0, false},
      {"empty stored never matches", {seg(0, 100, D::R)}, {GestureSequence{}}, K::NoMatch, 0, false},
      {"no stored gestures", {seg(0, 100, D::R)}, {}, K::NoMatch, 0, false},
  };
  for (const auto& c : cases) {
    auto m = gesture_recognize(c.segs, c.stored);
    EXPECT_EQ(m.kind, c.kind) << c.name;
    if (m.kind == K::Matched) {
      EXPECT_EQ(m.index, c.index) << c.name;
      EXPECT_EQ(m.exact, c.exact) << c.name;
    }
    if (c.kind == K::Ambiguous) {
      EXPECT_GE(m.indices.size(), 2u) << c.name;
    }
  }
  // The strict pass alone gives nothing at 20 degrees against [r].
  EXPECT_EQ(gesture_match({seg(20, 100, D::DR)}, {seq({"r"})}, false).kind, K::NoMatch);
}

TEST(GestureRecognizer, PastTheCandidateCapOnlyThePrimaryMatches) {
  // Sixteen segments, each near a band edge (two candidates), with short
  // corner diagonals that may drop out: the candidate set passes 4096.
  const D ring[] = {D::R, D::DR, D::D, D::DL, D::L, D::UL, D::U, D::UR};
  std::vector<GestureSegment> segs;
  for (int i = 0; i < 16; ++i) {
    const D d = ring[i % 8];
    const double axis = 45.0 * (i % 8);
    segs.push_back({std::fmod(axis + 14 + 360, 360), gesture_direction_cardinal(d) ? 100.0 : 10.0, d});
  }
  GestureSequence primary;
  for (const auto& s : segs) primary.push_back(s.direction);
  GestureSequence near_miss(primary.begin() + 1, primary.end());  // would match by dropping the first
  auto m = gesture_match(segs, {near_miss, primary}, false);
  ASSERT_EQ(m.kind, K::Matched);
  EXPECT_EQ(m.index, 1u);
  EXPECT_TRUE(m.exact);
  EXPECT_EQ(gesture_match(segs, {near_miss}, false).kind, K::NoMatch);
}

TEST(GestureRecognizer, DrawnPathsEndToEnd) {
  std::vector<GestureSequence> stored{seq({"r", "d"}), seq({"l"}), seq({"u", "r"})};
  auto m = gesture_recognize(gesture_segments(path({{0, 150}, {90, 150}}), 28), stored);
  ASSERT_EQ(m.kind, K::Matched);
  EXPECT_EQ(m.index, 0u);
  auto sloppy = gesture_recognize(gesture_segments(path({{100, 20}, {8, 150}, {45, 30}, {95, 150}}), 28), stored);
  ASSERT_EQ(sloppy.kind, K::Matched);
  EXPECT_EQ(sloppy.index, 0u);
}

}  // namespace
}  // namespace quillon::mouse_gestures
