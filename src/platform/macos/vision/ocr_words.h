// The word-level steps of text recognition, kept apart so they can be checked
// on their own: splitting a recognised line into words by UTF-16 code units,
// mapping a normalised box (origin bottom-left) into the captured region in
// points, and the word's pixel rectangle. Pure; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/macos/vision/ocr_sources.h"
#include "platform/macos/vision/probe_report.h"

namespace quillon::platform::macos {

struct CandidateWord {
  std::string text;
  size_t utf16_offset = 0;
  size_t utf16_length = 0;
};

// Maximal runs of UTF-16 units other than tab, space, no-break space and
// ideographic space; line breaks do not separate words.
std::vector<CandidateWord> split_candidate_words(std::string_view text);

struct PointBox {
  double x = 0, y = 0, width = 0, height = 0;
};

// A normalised box (0..1, origin bottom-left) in global points of the region.
PointBox normalized_box_to_points(double bx, double by, double bw, double bh, const OcrRect& region);

// The word's rectangle in pixels: both corners through points_to_pixels; a width
// or height below 2 becomes 1.
WordRect word_rect_for(std::string text, const PointBox& box,
                       const std::function<std::pair<int32_t, int32_t>(double, double)>& to_pixels);

}  // namespace quillon::platform::macos
