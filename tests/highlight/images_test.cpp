// Image regions split along the empty bands of a synthetic capture: white
// canvases with black blocks, sampled every 4th pixel as the analysis does.
#include <gtest/gtest.h>

#include "highlight/images.h"

namespace quillon::highlight {
namespace {

struct Block {
  int32_t x0, y0, x1, y1;  // half-open
};

ImageCapture canvas(int32_t w, int32_t h, const std::vector<Block>& blocks, int32_t ox = 0, int32_t oy = 0) {
  ImageCapture c;
  c.width = w;
  c.height = h;
  c.origin_x = ox;
  c.origin_y = oy;
  c.pixels.assign(static_cast<size_t>(w) * h * 4, 0xFF);
  for (const auto& b : blocks)
    for (int32_t y = b.y0; y < b.y1; ++y)
      for (int32_t x = b.x0; x < b.x1; ++x) {
        uint8_t* p = &c.pixels[(static_cast<size_t>(y) * w + x) * 4];
        p[0] = p[1] = p[2] = 0;
      }
  return c;
}

std::string describe(const std::vector<ImageRegion>& rs) {
  std::string out;
  for (const auto& r : rs)
    out += "(" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," +
           std::to_string(r.h) + ")";
  return out;
}

TEST(ProjectionGaps, OnlyRunsOfTwoBetweenContentCount) {
  struct Row {
    std::vector<uint32_t> counts;
    double threshold;
    std::vector<ProjectionGap> want;
  } rows[] = {
      {{0, 5, 0, 0, 5, 0, 0}, 1.0, {{3, 2}}},          // leading and trailing runs never count
      {{5, 0, 5, 1, 1, 1, 5}, 1.0, {{4, 3}}},          // one empty line is no gap; at the threshold is empty
      {{5, 0, 0, 0, 0, 5, 0, 0, 5}, 1.0, {{3, 4}, {7, 2}}},
      {{0, 0, 0}, 1.0, {}},
      {{}, 1.0, {}},
      {{3, 2, 2, 3}, 2.0, {{2, 2}}},
  };
  for (const auto& r : rows) EXPECT_EQ(projection_gaps(r.counts, r.threshold), r.want);
}

TEST(ImageRegionChildren, SplitsAlongTheBetterAxis) {
  // Two blocks one above the other; the white band between them is 4 or 8
  // pixels high, one or two sample lines.
  auto stacked = [](int32_t gap_end) {
    return canvas(200, 200, {{20, 0, 60, 96}, {20, gap_end, 60, 200}});
  };
  // A 2 × 2 grid whose column gap (20 lines) is longer than its row gap (10).
  const auto grid = canvas(200, 200, {{10, 10, 60, 60}, {140, 10, 190, 60}, {10, 100, 60, 190}, {140, 100, 190, 190}});
  // Three rows of blocks (two row gaps) across a longer column gap: more gaps win.
  const auto stripes = canvas(200, 200,
                              {{10, 0, 40, 40}, {160, 0, 190, 40}, {10, 80, 40, 120}, {160, 80, 190, 120},
                               {10, 160, 40, 200}, {160, 160, 190, 200}});
  const auto offset = canvas(200, 200, {{20, 0, 60, 96}, {20, 104, 60, 200}}, 1000, 500);
  struct Row {
    const char* name;
    ImageCapture cap;
    ImageRegion region;
    std::string want;
  } rows[] = {
      {"a region 39 pixels wide", stacked(104), {"", 0, 0, 39, 200}, ""},
      {"one colour", canvas(200, 200, {}), {"", 0, 0, 200, 200}, ""},
      {"a gap of one sample line", stacked(100), {"", 0, 0, 200, 200}, ""},
      {"a gap of two sample lines", stacked(104), {"", 0, 0, 200, 200}, "(0,0,200,100)(0,100,200,100)"},
      {"a 36-pixel band is dropped", stacked(104), {"", 0, 0, 200, 136}, ""},
      {"a 40-pixel band stays", stacked(104), {"", 0, 0, 200, 140}, "(0,0,200,100)(0,100,200,40)"},
      {"equal gap counts: the longer gap's axis", grid, {"", 0, 0, 200, 200}, "(0,0,100,200)(100,0,100,200)"},
      {"more gaps win", stripes, {"", 0, 0, 200, 200}, "(0,0,200,60)(0,60,200,80)(0,140,200,60)"},
      {"the region's own position", offset, {"", 1000, 500, 200, 200}, "(1000,500,200,100)(1000,600,200,100)"},
      {"a short buffer", ImageCapture{{0, 0, 0, 0}, 2, 2, 0, 0}, {"", 0, 0, 2, 2}, ""},
  };
  for (const auto& r : rows) EXPECT_EQ(describe(image_region_children(r.cap, r.region)), r.want) << r.name;
}

}  // namespace
}  // namespace quillon::highlight
