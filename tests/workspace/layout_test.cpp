// The grid layout's arithmetic.
#include <gtest/gtest.h>

#include "workspace/layout.h"

namespace quillon::workspace {
namespace {

std::vector<int32_t> xs(const std::vector<CellRect>& cells, size_t cols) {
  std::vector<int32_t> out;
  for (size_t c = 0; c < cols; ++c) out.push_back(cells[c].x);
  return out;
}
std::vector<int32_t> ws(const std::vector<CellRect>& cells, size_t cols) {
  std::vector<int32_t> out;
  for (size_t c = 0; c < cols; ++c) out.push_back(cells[c].w);
  return out;
}

TEST(WorkspaceLayout, CellsOfAGrid) {
  struct Case {
    const char* what;
    PixelRect area;
    uint32_t rows, cols;
    int32_t gap;
    std::vector<int32_t> x, w, y, h;  // first row's x and w; first column's y and h
  } cases[] = {
      {"2x3 with gap 8", {0, 0, 1000, 600}, 2, 3, 8, {0, 336, 672}, {328, 328, 328}, {0, 304}, {296, 296}},
      {"the last column takes the rest", {0, 0, 1001, 601}, 2, 3, 8, {0, 336, 672}, {328, 328, 329}, {0, 304}, {296, 297}},
      {"no gap", {0, 0, 1000, 600}, 1, 3, 0, {0, 333, 666}, {333, 333, 334}, {0}, {600}},
      {"an offset area", {-1920, 25, 1921, 1055}, 1, 2, 10, {-1920, -955}, {955, 956}, {25}, {1055}},
  };
  for (const auto& c : cases) {
    auto cells = workspace_grid_cells(c.area, c.rows, c.cols, c.gap);
    ASSERT_EQ(cells.size(), size_t{c.rows} * c.cols) << c.what;
    EXPECT_EQ(xs(cells, c.cols), c.x) << c.what;
    EXPECT_EQ(ws(cells, c.cols), c.w) << c.what;
    for (uint32_t r = 0; r < c.rows; ++r) {
      EXPECT_EQ(cells[r * c.cols].y, c.y[r]) << c.what;
      EXPECT_EQ(cells[r * c.cols].h, c.h[r]) << c.what;
      EXPECT_EQ(cells[r * c.cols].row, static_cast<int32_t>(r)) << c.what;
    }
    EXPECT_EQ(cells.back().col, static_cast<int32_t>(c.cols - 1)) << c.what;
  }
  EXPECT_TRUE(workspace_grid_cells({0, 0, 100, 100}, 2, 0, 8).empty());
  EXPECT_TRUE(workspace_grid_cells({0, 0, 100, 100}, 0, 2, 8).empty());
  // A gap larger than the area gives negative cells, not a crash.
  auto tight = workspace_grid_cells({0, 0, 10, 10}, 1, 3, 100);
  ASSERT_EQ(tight.size(), 3u);
  EXPECT_LT(tight[0].w, 0);
}

}  // namespace
}  // namespace quillon::workspace
