#include "platform/host/field_layout.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillon::platform::host {

namespace {

// The index of the first character of each row.
std::vector<size_t> row_starts(const std::u32string& text) {
  std::vector<size_t> rows{0};
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == U'\n') rows.push_back(i + 1);
  return rows;
}

struct Cell {
  size_t row, column;
};

Cell cell_of(const std::vector<size_t>& rows, size_t index) {
  size_t row = static_cast<size_t>(std::upper_bound(rows.begin(), rows.end(), index) - rows.begin()) - 1;
  return {row, index - rows[row]};
}

}  // namespace

std::optional<HostRect> field_range_bounds(const HostRect& window, const std::u32string& text, size_t start,
                                           size_t length) {
  if (start > text.size() || length > text.size() - start) return std::nullopt;
  const double ox = window.x + kFieldInsetX, oy = window.y + kFieldInsetY;
  auto rows = row_starts(text);
  Cell first = cell_of(rows, start);
  if (length == 0) return HostRect{ox + first.column * kFieldCellWidth, oy + first.row * kFieldLineHeight, 0,
                                   kFieldLineHeight};
  Cell last = cell_of(rows, start + length - 1);
  double left = ox + first.column * kFieldCellWidth;
  double right = ox + (last.column + 1) * kFieldCellWidth;
  if (last.row != first.row) {
    // Several rows: from the first column to the widest row's end.
    left = ox;
    size_t widest = 0;
    for (size_t r = first.row; r <= last.row; ++r) {
      size_t end = r + 1 < rows.size() ? rows[r + 1] : text.size() + 1;
      widest = std::max(widest, end - rows[r]);
    }
    right = std::max(right, ox + widest * kFieldCellWidth);
  }
  double top = oy + first.row * kFieldLineHeight;
  return HostRect{left, top, right - left, (last.row - first.row + 1) * kFieldLineHeight};
}

size_t field_index_at(const HostRect& window, const std::u32string& text, Point p) {
  auto rows = row_starts(text);
  double dy = (p.y - window.y - kFieldInsetY) / kFieldLineHeight;
  size_t row = dy <= 0 ? 0 : std::min(rows.size() - 1, static_cast<size_t>(std::floor(dy)));
  size_t row_end = row + 1 < rows.size() ? rows[row + 1] - 1 : text.size();  // before its "\n"
  double dx = (p.x - window.x - kFieldInsetX) / kFieldCellWidth;
  size_t column = dx <= 0 ? 0 : static_cast<size_t>(std::lround(dx));
  return std::min(rows[row] + column, row_end);
}

}  // namespace quillon::platform::host
