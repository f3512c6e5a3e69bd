#include "highlight/images.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace quillon::highlight {

std::vector<ProjectionGap> projection_gaps(const std::vector<uint32_t>& counts, double threshold) {
  const size_t n = counts.size();
  auto empty = [&](size_t i) { return static_cast<double>(counts[i]) <= threshold; };
  std::vector<ProjectionGap> out;
  size_t i = 0;
  while (i < n && empty(i)) ++i;  // leading empty lines
  while (i < n) {
    if (!empty(i)) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < n && empty(j)) ++j;
    // Content lies before (the leading run was skipped); a run at the end never counts.
    if (j - i >= 2 && j < n) out.push_back({(i + j) / 2, j - i});
    i = j;
  }
  return out;
}

std::vector<ImageRegion> image_region_children(const ImageCapture& cap, const ImageRegion& region) {
  if (cap.width < 1 || cap.height < 1) return {};
  const size_t row_bytes = static_cast<size_t>(cap.width) * 4;
  if (cap.pixels.size() < row_bytes * static_cast<size_t>(cap.height)) return {};

  const int32_t x0 = std::min(std::max(region.x - cap.origin_x, 0), cap.width - 1);
  const int32_t y0 = std::min(std::max(region.y - cap.origin_y, 0), cap.height - 1);
  const int32_t cw = std::min(region.w, cap.width - x0);
  const int32_t ch = std::min(region.h, cap.height - y0);
  if (cw < kMinChildSide || ch < kMinChildSide) return {};

  const size_t rows = static_cast<size_t>((ch + kSampleStep - 1) / kSampleStep);
  const size_t cols = static_cast<size_t>((cw + kSampleStep - 1) / kSampleStep);
  // Three bytes per sample, then the 12-bit colour keys counted.
  std::vector<std::array<uint8_t, 3>> samples(rows * cols);
  std::vector<uint32_t> key_counts(4096, 0);
  for (size_t r = 0; r < rows; ++r) {
    const int32_t py = std::min(y0 + static_cast<int32_t>(r) * kSampleStep, cap.height - 1);
    const uint8_t* line = cap.pixels.data() + static_cast<size_t>(py) * row_bytes;
    for (size_t c = 0; c < cols; ++c) {
      const int32_t px = std::min(x0 + static_cast<int32_t>(c) * kSampleStep, cap.width - 1);
      const uint8_t* p = line + static_cast<size_t>(px) * 4;
      samples[r * cols + c] = {p[0], p[1], p[2]};
      ++key_counts[((p[0] >> 4) << 8) | ((p[1] >> 4) << 4) | (p[2] >> 4)];
    }
  }
  // The background is the most frequent key; among equals, the lowest.
  const size_t bg = static_cast<size_t>(std::max_element(key_counts.begin(), key_counts.end()) - key_counts.begin());
  const int b0 = static_cast<int>((bg >> 8) & 0xF) * 16, b1 = static_cast<int>((bg >> 4) & 0xF) * 16,
            b2 = static_cast<int>(bg & 0xF) * 16;

  std::vector<uint32_t> row_counts(rows, 0), col_counts(cols, 0);
  for (size_t r = 0; r < rows; ++r)
    for (size_t c = 0; c < cols; ++c) {
      const auto& s = samples[r * cols + c];
      if (std::abs(s[0] - b0) + std::abs(s[1] - b1) + std::abs(s[2] - b2) > kForegroundDistance) {
        ++row_counts[r];
        ++col_counts[c];
      }
    }
  const double row_threshold = std::max(0.02 * static_cast<double>(cols), 1.0);
  const double col_threshold = std::max(0.02 * static_cast<double>(rows), 1.0);
  const auto row_gaps = projection_gaps(row_counts, row_threshold);
  const auto col_gaps = projection_gaps(col_counts, col_threshold);

  if (row_gaps.empty() && col_gaps.empty()) return {};
  auto longest = [](const std::vector<ProjectionGap>& g) {
    size_t m = 0;
    for (const auto& x : g) m = std::max(m, x.length);
    return m;
  };
  bool by_rows;
  if (col_gaps.empty())
    by_rows = true;
  else if (row_gaps.empty())
    by_rows = false;
  else if (row_gaps.size() != col_gaps.size())
    by_rows = row_gaps.size() > col_gaps.size();
  else
    by_rows = longest(row_gaps) >= longest(col_gaps);

  const auto& gaps = by_rows ? row_gaps : col_gaps;
  const auto& counts = by_rows ? row_counts : col_counts;
  const double threshold = by_rows ? row_threshold : col_threshold;
  const int32_t extent = by_rows ? ch : cw;
  std::vector<size_t> cuts{0};
  for (const auto& g : gaps) cuts.push_back(g.centre);
  cuts.push_back(counts.size());

  std::vector<ImageRegion> out;
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    const size_t a = cuts[k], b = cuts[k + 1];
    if (a >= b) continue;
    bool content = false;
    for (size_t i = a; i < b && !content; ++i) content = static_cast<double>(counts[i]) > threshold;
    if (!content) continue;
    const int32_t start = static_cast<int32_t>(a) * kSampleStep;
    const int32_t length = std::min(extent, static_cast<int32_t>(b) * kSampleStep) - start;
    if (length < kMinChildSide) continue;
    if (by_rows)
      out.push_back({"", region.x, region.y + start, cw, length});
    else
      out.push_back({"", region.x + start, region.y, length, ch});
  }
  if (out.size() < 2) return {};
  return out;
}

}  // namespace quillon::highlight
