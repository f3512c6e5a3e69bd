// The reposition grid: one display's work area cut into numbered cells that
// the command overlays draw ("power-user-grid"). With the grid shown the
// user holds a digit (one cell) or two (the block spanning both cells); when
// the keys are released the window that was in front when the grid opened
// moves there, a window already in that place moves to the nearest free
// cell (or takes the moved window's old place), and the grid closes.
//
// The grid is installed from a workspace MonitorGrid by
// workspace_grid_layout_apply (power-user R, the grid builder). One
// process-wide grid behind a mutex, with atomic companions: the shown flag
// (PowerUserState::grid_shown), the Space hold, a generation that every
// selection change increases (drawings posted out of order never show an
// older selection) and the stranded-pass count of the input watchdog.
//
// Digit presses come from the hook's dispatch thread; drawing, placement
// and the next-display move run as pool jobs; the watchdog runs its pass on
// its own thread. No other lock is taken while the grid's is held.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "workspace/layout.h"
#include "workspace/workspace_profile.h"

namespace quillon::power_user {

using workspace::PixelRect;

inline constexpr int32_t kRectMatchSlack = 6;  // pixels
inline constexpr std::chrono::milliseconds kStrandedDigitAge{1800};
inline constexpr uint32_t kStrandedPassesToClear = 2;  // cleared on the third
inline constexpr std::chrono::milliseconds kAfterRepositionGuard{350};

struct GridCell {
  int32_t x = 0, y = 0, w = 0, h = 0;
  uint32_t row = 0, col = 0;
  bool operator==(const GridCell&) const = default;
};

// The bounding rectangle of cells i and j (both must exist).
PixelRect cells_span_rect(const std::vector<GridCell>& cells, size_t i, size_t j);
// Each of the four edges within 6 pixels.
bool rect_matches(const PixelRect& a, const PixelRect& b);
// Moves another application's window to a pixel rectangle (nothing for a
// window number <= 0 or an empty rectangle); true when it was accepted.
bool window_set_frame_pixels(int32_t window, const PixelRect& r);
// The work area of the display whose top-left pixel is (x, y).
PixelRect display_work_area_pixels(int32_t x, int32_t y);

// Lays the grid out over `area` (workspaceSnapGap between cells), installs
// it for `window` with no selection, marks it shown and draws it; false
// (nothing changed) when it has no rows or no columns.
bool workspace_grid_layout_apply(int32_t window, const PixelRect& area, workspace::MonitorGrid grid);

// A digit press with the key digit d and the value digit v (equal for plain
// digit keys); true when the drawing must be refreshed.
bool reposition_grid_key_press(uint8_t d, uint8_t v);
void reposition_grid_emit();
// Hides the grid (nothing when it is not shown).
void power_user_grid_hide();
// Places the window on the selection (computed now when `target` is none;
// nothing without a selection) and hides the grid.
void reposition_job(std::optional<PixelRect> target = std::nullopt);
// R while the grid is shown: the grid of the next display (by left, then
// top edge, wrapping) from the grid profile, or the grid prompt for it.
void reposition_grid_next_display();
// Key-up: a digit's slot is released (placement when it was the last one
// held and Space is not held); Space released posts the placement.
void reposition_grid_digit_release(uint8_t d);
// Key-up of R: the pending selection ends (anchor, span, held digits and the
// Space hold are cleared, nothing moves) and the grid is redrawn.
void reposition_grid_selection_clear();
void reposition_grid_space_press();
void reposition_grid_space_release();
// The input watchdog's pass: digits held only on paper (key up, pressed
// 1800 ms or more ago) for three passes in a row are cleared.
void reposition_grid_watchdog_pass();
// Whether a reposition happened less than 350 ms ago (digits then do
// nothing in the base state).
bool reposition_recent();

// What the grid holds now (tests and the drawing): none without a grid.
struct RepositionGridView {
  std::string label;
  std::vector<GridCell> cells;
  std::optional<size_t> anchor, span_end;
  int32_t target_window = 0;
  PixelRect area;
};
std::optional<RepositionGridView> reposition_grid_view();

}  // namespace quillon::power_user
