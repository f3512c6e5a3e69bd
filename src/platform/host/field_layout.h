// Where a simulated application's focused field draws its text: a fixed
// monospace grid inside the application's front window, one cell per
// character, one row per line ("\n" ends a row and sits in the cell after
// the row's last character). Clicks find the character under the pointer on
// this grid and Accessibility answers the bounds of text ranges from it, in
// global display points. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/host/displays.h"
#include "platform/host/event.h"

namespace quillon::platform::host {

// The first cell's top-left corner, relative to the window's top-left corner.
inline constexpr double kFieldInsetX = 12;
inline constexpr double kFieldInsetY = 40;
inline constexpr double kFieldCellWidth = 8;
inline constexpr double kFieldLineHeight = 16;

// The bounds of the characters [start, start + length) of the text: for an
// empty range a zero-width rectangle of one line's height at the caret
// position; for a range on several rows the box around all of them. None
// when the range does not lie inside the text (its end may be the text's end).
std::optional<HostRect> field_range_bounds(const HostRect& window, const std::u32string& text, size_t start,
                                           size_t length);

// The caret position a click at `p` gives: the row under the point (the last
// row below the text), then the nearer edge of the cell under it (the row's
// end right of its text). Points left of or above the text clamp to the
// first column or row.
size_t field_index_at(const HostRect& window, const std::u32string& text, Point p);

}  // namespace quillon::platform::host
