#include "platform/macos/vision/ocr_words.h"

#include "core/utf8.h"

namespace quillon::platform::macos {
namespace {

bool is_word_separator(uint32_t cp) { return cp == 9 || cp == 32 || cp == 160 || cp == 0x3000; }

}  // namespace

std::vector<CandidateWord> split_candidate_words(std::string_view text) {
  std::vector<CandidateWord> words;
  size_t units = 0;
  bool in_word = false;
  for (size_t i = 0; i < text.size();) {
    core::Utf8Char c = core::utf8_decode(text, i);
    const char32_t cp = c.cp;
    const size_t len = c.len;
    size_t cp_units = cp >= 0x10000 ? 2 : 1;
    if (is_word_separator(cp)) {
      in_word = false;
    } else {
      if (!in_word) {
        words.push_back({std::string(), units, 0});
        in_word = true;
      }
      words.back().text.append(text.substr(i, len));
      words.back().utf16_length += cp_units;
    }
    units += cp_units;
    i += len;
  }
  return words;
}

PointBox normalized_box_to_points(double bx, double by, double bw, double bh, const OcrRect& region) {
  double width = region.right - region.left;
  double height = region.bottom - region.top;
  return {bx * width + region.left, (1.0 - by - bh) * height + region.top, bw * width, bh * height};
}

WordRect word_rect_for(std::string text, const PointBox& box,
                       const std::function<std::pair<int32_t, int32_t>(double, double)>& to_pixels) {
  auto [x0, y0] = to_pixels(box.x, box.y);
  auto [x1, y1] = to_pixels(box.x + box.width, box.y + box.height);
  int64_t w = static_cast<int64_t>(x1) - x0;
  int64_t h = static_cast<int64_t>(y1) - y0;
  WordRect r;
  r.text = std::move(text);
  r.x = x0;
  r.y = y0;
  r.w = w < 2 ? 1 : static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX));
  r.h = h < 2 ? 1 : static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX));
  return r;
}

}  // namespace quillon::platform::macos
