#include "mouse_gestures/recognizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillon::mouse_gestures {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kDiag = 0.7071067811865476;

// Quantizer: a cardinal covers ±15.5° around its axis.
constexpr double kCardinalBand = 15.5;
// Strict candidates: cardinal within 18°, diagonal from 13° off the axis.
constexpr double kStrictCardinal = 18.0;
constexpr double kStrictDiagonal = 32.0;
// Lenient candidates: the neighbour too when closer than 10° to the edge.
constexpr double kLenientEdge = 10.0;
// Optional segments.
constexpr double kEndHookRatio = 0.35;
constexpr double kCornerRatio = 0.6;

int32_t saturate_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

double wrap_half_turn(double r) {
  if (r > 180) r -= 360;
  if (r < -180) r += 360;
  return r;
}

double angle_of(double dx, double dy) {
  double a = std::atan2(dy, dx) * kDegreesPerRadian;
  if (a < 0) a += 360;
  return a;
}

double distance(GesturePoint a, GesturePoint b) {
  return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
}

GestureDirection quantize(GesturePoint from, GesturePoint to) {
  return gesture_quantize_direction(static_cast<double>(to.x) - from.x, static_cast<double>(to.y) - from.y);
}

double distance_to_segment(GesturePoint p, GesturePoint a, GesturePoint b) {
  const double vx = static_cast<double>(b.x) - a.x, vy = static_cast<double>(b.y) - a.y;
  const double wx = static_cast<double>(p.x) - a.x, wy = static_cast<double>(p.y) - a.y;
  const double len2 = vx * vx + vy * vy;
  double t = 0;
  if (len2 > 0) t = std::clamp((wx * vx + wy * vy) / len2, 0.0, 1.0);
  return std::hypot(wx - t * vx, wy - t * vy);
}

void add_unique(GestureSequence& list, GestureDirection d) {
  if (std::find(list.begin(), list.end(), d) == list.end()) list.push_back(d);
}

GestureSequence candidates(const GestureSegment& s, bool lenient) {
  GestureSequence out;
  if (!lenient) {
    auto [q, r] = gesture_quadrant_split(s.angle);
    if (std::abs(r) <= kStrictCardinal) add_unique(out, gesture_octant_direction(2 * q));
    if (45 - std::abs(r) <= kStrictDiagonal) add_unique(out, gesture_octant_direction(r >= 0 ? 2 * q + 1 : 2 * q - 1));
    return out;
  }
  const int32_t k = saturate_i32(std::floor((s.angle + 22.5) / 45)) & 7;
  add_unique(out, gesture_octant_direction(k));
  const double c = wrap_half_turn(s.angle - 45.0 * k);
  if (22.5 - std::abs(c) < kLenientEdge) add_unique(out, gesture_octant_direction(c >= 0 ? k + 1 : k - 1));
  return out;
}

std::vector<bool> optional_segments(const std::vector<GestureSegment>& s) {
  std::vector<bool> opt(s.size(), false);
  const size_t n = s.size();
  if (n < 2) return opt;
  if (s[0].length < kEndHookRatio * s[1].length) opt[0] = true;
  for (size_t i = 1; i + 1 < n; ++i) {
    const auto& prev = s[i - 1];
    const auto& next = s[i + 1];
    if (gesture_direction_cardinal(s[i].direction)) continue;
    if (!gesture_direction_cardinal(prev.direction) || !gesture_direction_cardinal(next.direction)) continue;
    auto [px, py] = gesture_direction_vector(prev.direction);
    auto [nx, ny] = gesture_direction_vector(next.direction);
    if (std::abs(px * nx + py * ny) >= 1e-6) continue;
    auto [ix, iy] = gesture_direction_vector(s[i].direction);
    if ((px + nx) * ix + (py + ny) * iy <= 1.0) continue;
    if (s[i].length < kCornerRatio * std::min(prev.length, next.length)) opt[i] = true;
  }
  if (s[n - 1].length < kEndHookRatio * s[n - 2].length) opt[n - 1] = true;
  return opt;
}

GestureMatch match_result(std::vector<size_t> hits, const GestureSequence& primary,
                          const std::vector<GestureSequence>& stored) {
  GestureMatch m;
  if (hits.empty()) return m;
  if (hits.size() == 1) {
    m.kind = GestureMatch::Kind::Matched;
    m.index = hits[0];
    m.exact = stored[hits[0]] == primary;
    return m;
  }
  m.kind = GestureMatch::Kind::Ambiguous;
  m.indices = std::move(hits);
  return m;
}

}  // namespace

std::string_view gesture_direction_code(GestureDirection d) {
  static constexpr std::string_view kCodes[] = {"u", "d", "l", "r", "ur", "ul", "dr", "dl"};
  return kCodes[static_cast<uint8_t>(d) & 7];
}

std::optional<GestureSequence> gesture_directions_parse(const std::vector<std::string>& codes) {
  GestureSequence out;
  for (const auto& c : codes) {
    bool found = false;
    for (uint8_t v = 0; v < 8; ++v) {
      if (gesture_direction_code(static_cast<GestureDirection>(v)) == c) {
        out.push_back(static_cast<GestureDirection>(v));
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  return out;
}

GestureDirection gesture_octant_direction(int64_t octant) {
  using D = GestureDirection;
  static constexpr D kOctants[] = {D::R, D::DR, D::D, D::DL, D::L, D::UL, D::U, D::UR};
  return kOctants[((octant % 8) + 8) % 8];
}

std::pair<double, double> gesture_direction_vector(GestureDirection d) {
  switch (d) {
    case GestureDirection::U: return {0, -1};
    case GestureDirection::D: return {0, 1};
    case GestureDirection::L: return {-1, 0};
    case GestureDirection::R: return {1, 0};
    case GestureDirection::UR: return {kDiag, -kDiag};
    case GestureDirection::UL: return {-kDiag, -kDiag};
    case GestureDirection::DR: return {kDiag, kDiag};
    case GestureDirection::DL: return {-kDiag, kDiag};
  }
  return {0, 0};
}

std::pair<int, double> gesture_quadrant_split(double angle) {
  const int32_t qq = saturate_i32(std::round(angle / 90));  // std::round: half away from zero
  const int q = static_cast<int>(static_cast<uint32_t>(qq) & 3u);
  return {q, wrap_half_turn(angle - 90.0 * q)};
}

GestureDirection gesture_quantize_direction(double dx, double dy) {
  auto [q, r] = gesture_quadrant_split(angle_of(dx, dy));
  int64_t octant = 2 * q;
  if (std::abs(r) > kCardinalBand) octant += r > 0 ? 1 : -1;
  return gesture_octant_direction(octant);
}

std::vector<GestureSegment> gesture_segments(const std::vector<GesturePoint>& p, double min_len) {
  struct Work {
    size_t start;
    GestureDirection dir;
    size_t end;
  };
  std::vector<GestureSegment> out;
  const size_t n = p.size();
  if (n < 2 || !(min_len > 0)) return out;
  std::vector<Work> work;
  size_t a = 0;
  bool stopped = false;
  for (size_t i = 1; i < n && !stopped; ++i) {
    if (distance(p[a], p[i]) < min_len) continue;
    const GestureDirection h = quantize(p[a], p[i]);
    if (work.empty()) {
      work.push_back({a, h, i});
      a = i;
      continue;
    }
    if (work.back().dir == h) {
      work.back().end = i;
      a = i;
      continue;
    }
    // A corner: the point between that lies farthest off the straight line.
    size_t c = a;
    double best = -1;
    for (size_t j = a + 1; j < i; ++j) {
      const double d = distance_to_segment(p[j], p[a], p[i]);
      if (d > best) {
        best = d;
        c = j;
      }
    }
    if (best < 1.0) c = a;
    if (c > a) {
      work.back().end = c;
      if (distance(p[c], p[i]) < min_len) {
        a = c;
        continue;
      }
      const GestureDirection h2 = quantize(p[c], p[i]);
      if (h2 == work.back().dir) {
        work.back().end = i;
        a = i;
      } else if (work.size() >= kGestureMaxSegments) {
        stopped = true;
      } else {
        work.push_back({c, h2, i});
        a = i;
      }
    } else if (work.size() >= kGestureMaxSegments) {
      stopped = true;
    } else {
      work.push_back({a, h, i});
      a = i;
    }
  }
  if (!stopped && !work.empty()) {
    auto [vx, vy] = gesture_direction_vector(work.back().dir);
    const double dx = static_cast<double>(p[n - 1].x) - p[a].x, dy = static_cast<double>(p[n - 1].y) - p[a].y;
    if (dx * vx + dy * vy > 0) work.back().end = n - 1;
  }
  for (const auto& w : work) {
    const double dx = static_cast<double>(p[w.end].x) - p[w.start].x;
    const double dy = static_cast<double>(p[w.end].y) - p[w.start].y;
    out.push_back({angle_of(dx, dy), std::hypot(dx, dy), w.dir});
  }
  return out;
}

GestureMatch gesture_match(const std::vector<GestureSegment>& segments, const std::vector<GestureSequence>& stored,
                           bool lenient) {
  GestureSequence primary;
  for (const auto& s : segments) primary.push_back(s.direction);
  const auto optional = optional_segments(segments);

  std::vector<GestureSequence> set{GestureSequence{}};
  bool overflow = false;
  for (size_t i = 0; i < segments.size() && !overflow; ++i) {
    const auto cands = candidates(segments[i], lenient);
    std::vector<GestureSequence> next;
    next.reserve(set.size() * (cands.size() + 1));
    for (const auto& s : set) {
      if (optional[i]) next.push_back(s);
      for (auto c : cands) {
        if (!s.empty() && s.back() == c) {
          next.push_back(s);  // runs merge
        } else {
          auto t = s;
          t.push_back(c);
          next.push_back(std::move(t));
        }
      }
    }
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    if (next.size() > kGestureCandidateCap) {
      overflow = true;
    } else {
      set = std::move(next);
    }
  }

  std::vector<size_t> hits;
  if (overflow) {
    for (size_t k = 0; k < stored.size(); ++k)
      if (!stored[k].empty() && stored[k] == primary) hits.push_back(k);
    return match_result(std::move(hits), primary, stored);
  }
  for (size_t k = 0; k < stored.size(); ++k) {
    if (stored[k].empty()) continue;
    if (std::binary_search(set.begin(), set.end(), stored[k])) hits.push_back(k);
  }
  return match_result(std::move(hits), primary, stored);
}

GestureMatch gesture_recognize(const std::vector<GestureSegment>& segments, const std::vector<GestureSequence>& stored) {
  auto strict = gesture_match(segments, stored, false);
  if (strict.kind != GestureMatch::Kind::NoMatch) return strict;
  return gesture_match(segments, stored, true);
}

}  // namespace quillon::mouse_gestures
