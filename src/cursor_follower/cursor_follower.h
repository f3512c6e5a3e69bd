// The cursor follower: small indicator windows (caps lock, new-line mode,
// tab at end of line, ...) registered by their owners travel in a row beside
// the mouse pointer. A thread of its own, "cursor-follower", polls the
// pointer every 12 ms while it moves and sleeps once the pointer has been
// still for 250 ms. While a mouse button is down, and for 500 ms after its
// release, the windows wait off screen (right of the desktop) so they never
// catch a click. Positions are computed in pixels and queued; one flush on
// the main thread moves the windows, converted to points.
//
// Any thread: the tracked list and the pending moves each have a lock
// (taken in that order); the tracked count, the button state and the flush
// mark are atomic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "platform/macos/screen/displays.h"

namespace quillon::cursor_follower {

inline constexpr int32_t kRowOffsetX = 16;
inline constexpr int32_t kGap = 3;
inline constexpr int32_t kAsideOffset = 300;
inline constexpr core::Millis kReleaseHold{500};
inline constexpr core::Millis kPollInterval{12};
inline constexpr core::Millis kStillAfter{250};

struct FollowerEntry {
  std::string label;
  int32_t x_offset = kRowOffsetX;
  int32_t y_offset = 0;
  int32_t width = 0, height = 0;
  int32_t order = 0;
  bool above = false;
  bool operator==(const FollowerEntry&) const = default;
};

struct FollowerMove {
  std::string label;
  int32_t x = 0, y = 0;  // pixels, top-left corner
  bool operator==(const FollowerMove&) const = default;
};

// The layout of a row of entries (sorted as the tracked list is) for a
// pointer in pixels: beside it, or all at (R + 300, py) while `aside`.
std::vector<FollowerMove> follower_layout(const std::vector<FollowerEntry>& entries, int32_t px, int32_t py,
                                          double scale, const platform::macos::PixelRect& bounds, bool aside);

// Registers (or replaces) the window with this label; a label with no
// window logs "activate: window '<label>' not found" and changes nothing.
void cursor_follower_track(const std::string& label, int32_t y_offset, int32_t width, int32_t height,
                           int32_t order, bool above);
void cursor_follower_untrack(const std::string& label);
// Lays out every tracked window for a pointer position in pixels.
void cursor_follower_place(int32_t px, int32_t py);
// Re-places at the current pointer.
void cursor_follower_place_at_pointer();
// Runs the button state check; true when the state changed.
bool cursor_follower_button_check();
// The input watchdog's part: a release the follower missed lays the tracked
// windows out again.
void cursor_follower_watchdog_pass();
// The hook's button bookkeeping: a press marks its instant unless one is
// marked; a release marks the release instant.
void cursor_follower_press_mark();
void cursor_follower_release_mark();
// Whether the buttons keep the windows aside (the last check's answer).
bool cursor_follower_button_active();
// Wakes the follower thread when it is idle.
void cursor_follower_wake();
size_t cursor_follower_tracked_count();
// A copy of the tracked list, in row order.
std::vector<FollowerEntry> cursor_follower_entries();
// Empties the tracked list and the pending moves (the sign-in completion).
void cursor_follower_clear();

// True when no window with this label exists.
bool webview_window_missing(const std::string& label);
// "indicator shown: <label> path=webview cold=<bool> request_to_visible_ms=<ms>".
void log_indicator_shown(const std::string& label, bool cold, core::SteadyTime requested);

}  // namespace quillon::cursor_follower
