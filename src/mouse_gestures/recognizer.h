// The gesture recognizer: turns the pointer path of one capture into up to
// eight direction segments and decides which stored gesture, if any, it
// means. Three stages, each with its own tolerance: a fine quantizer that
// names a segment while the path is cut (cardinal within 15.5° of an axis);
// candidates that let a segment near a band edge stand for either
// neighbouring direction (strict and lenient); and an expansion that lets a
// short lead-in, tail or corner-cutting diagonal drop out, so a sloppy
// right-then-down still matches a stored [r, d].
//
// Coordinates are screen pixels, x to the right and y downwards; angles are
// degrees from +x towards +y (0 right, 90 down, 180 left, 270 up).
// Pure computation; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon::mouse_gestures {

enum class GestureDirection : uint8_t { U = 0, D, L, R, UR, UL, DR, DL };

inline bool gesture_direction_cardinal(GestureDirection d) { return static_cast<uint8_t>(d) < 4; }

struct GesturePoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const GesturePoint&) const = default;
};

struct GestureSegment {
  double angle = 0;   // degrees in [0, 360)
  double length = 0;  // pixels
  GestureDirection direction = GestureDirection::R;  // as named while the path was cut
};

using GestureSequence = std::vector<GestureDirection>;

struct GestureMatch {
  enum class Kind : uint8_t { NoMatch, Matched, Ambiguous };
  Kind kind = Kind::NoMatch;
  size_t index = 0;             // Matched: position in the stored list
  bool exact = false;           // Matched: the stored sequence is the primary one
  std::vector<size_t> indices;  // Ambiguous: every match, in list order
};

// The segment length the capture cuts paths with.
inline constexpr double kGestureMinSegmentPx = 28.0;
inline constexpr size_t kGestureMaxSegments = 8;
inline constexpr size_t kGestureCandidateCap = 4096;

// "u", "d", "l", "r", "ur", "ul", "dr", "dl".
std::string_view gesture_direction_code(GestureDirection d);
// Fails as a whole when any text is not exactly one of the eight codes.
std::optional<GestureSequence> gesture_directions_parse(const std::vector<std::string>& codes);
// Octants 0..7 (reduced modulo 8) are r, dr, d, dl, l, ul, u, ur.
GestureDirection gesture_octant_direction(int64_t octant);
std::pair<double, double> gesture_direction_vector(GestureDirection d);
// (quadrant 0..3, residual in degrees from that quadrant's axis).
std::pair<int, double> gesture_quadrant_split(double angle);
GestureDirection gesture_quantize_direction(double dx, double dy);
// At most eight segments of at least `min_len` pixels each.
std::vector<GestureSegment> gesture_segments(const std::vector<GesturePoint>& points, double min_len);
// The stored sequences in stored order; an empty one never matches.
GestureMatch gesture_match(const std::vector<GestureSegment>& segments, const std::vector<GestureSequence>& stored,
                           bool lenient);
// Strict first; lenient only when strict finds nothing.
GestureMatch gesture_recognize(const std::vector<GestureSegment>& segments, const std::vector<GestureSequence>& stored);

}  // namespace quillon::mouse_gestures
