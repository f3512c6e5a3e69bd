// The grid layout: one MonitorGrid over a display's work area becomes the
// cell rectangles of the power-user reposition grid, row by row, with the gap
// of the setting `workspaceSnapGap` between cells. The last row and column
// take what the integer division left over. All arithmetic is signed 32-bit
// without clamping: a gap too large for the area gives empty or negative
// cells. Pure; any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace quillon::workspace {

struct PixelRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelRect&) const = default;
};

struct CellRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
  int32_t row = 0, col = 0;
  bool operator==(const CellRect&) const = default;
};

// Row-major cells; empty when rows or cols is 0.
std::vector<CellRect> workspace_grid_cells(const PixelRect& area, uint32_t rows, uint32_t cols, int32_t gap);
// The gap: the setting when positive, else 0 (also when the settings cannot
// be read).
int32_t workspace_snap_gap();

}  // namespace quillon::workspace
