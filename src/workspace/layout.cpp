#include "workspace/layout.h"

#include <algorithm>

#include "settings/store/settings_store.h"

namespace quillon::workspace {

namespace {
// Signed 32-bit arithmetic that wraps like the machine's instead of being
// undefined on overflow.
int32_t i32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
}  // namespace

std::vector<CellRect> workspace_grid_cells(const PixelRect& area, uint32_t rows, uint32_t cols, int32_t gap) {
  std::vector<CellRect> out;
  if (rows == 0 || cols == 0) return out;
  const int32_t r = i32(rows), c = i32(cols);
  const int32_t avail_h = i32(int64_t{area.h} - int64_t{gap} * std::max(r - 1, 0));
  const int32_t avail_w = i32(int64_t{area.w} - int64_t{gap} * std::max(c - 1, 0));
  const int32_t cell_h = r == 0 ? 0 : avail_h / r;
  const int32_t cell_w = c == 0 ? 0 : avail_w / c;
  out.reserve(static_cast<size_t>(rows) * cols);
  for (int32_t row = 0; row < r; ++row)
    for (int32_t col = 0; col < c; ++col) {
      const int32_t step_x = i32(int64_t{col} * (int64_t{cell_w} + gap));
      const int32_t step_y = i32(int64_t{row} * (int64_t{cell_h} + gap));
      CellRect cell;
      cell.x = i32(int64_t{area.x} + step_x);
      cell.y = i32(int64_t{area.y} + step_y);
      cell.w = col == c - 1 ? i32(int64_t{area.w} - step_x) : cell_w;
      cell.h = row == r - 1 ? i32(int64_t{area.h} - step_y) : cell_h;
      cell.row = row;
      cell.col = col;
      out.push_back(cell);
    }
  return out;
}

int32_t workspace_snap_gap() {
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return 0;
  const auto gap = snap.value()->workspaceSnapGap;
  return gap > 0 ? static_cast<int32_t>(gap) : 0;
}

}  // namespace quillon::workspace
