// Window numbers: while power-user navigation is on, a worker tells the
// command overlays the foreground window's rectangle and numbers up to nine
// visible windows (digits raise them). Also the visible-window list that the
// badges and tab cycling share: other applications' standard windows and
// the system's own main window, front to back, without those covered so far
// that less than 5000 square pixels of bounding box stays visible. Pixels throughout. Any thread; the worker
// runs on a thread of the mode's group.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillon::shell {
class App;
}

namespace quillon::power_user {

inline constexpr std::chrono::milliseconds kWindowNumbersPass{150};
inline constexpr int64_t kMinVisibleArea = 5000;  // square pixels
inline constexpr int32_t kCoverMargin = 50;       // pixels around each window
inline constexpr size_t kMaxBadges = 9;

struct PixelBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const PixelBox&) const = default;
};

struct VisibleWindow {
  int32_t number = 0;
  PixelBox window, display;
  bool operator==(const VisibleWindow&) const = default;
};

struct WindowNumberBadge {
  int32_t window = 0;
  int32_t x = 0, y = 0;
  uint8_t number = 0;
  bool operator==(const WindowNumberBadge&) const = default;
};

// Whether what the covered rectangles leave of the window is too small to
// count (nothing, or a bounding box under 5000 square pixels).
bool window_hidden(const PixelBox& window, const std::vector<PixelBox>& covered);

std::vector<VisibleWindow> visible_windows();
// Sorted by display left edge, window left edge, window top edge; the first
// nine numbered 1 to 9, each badge at the window's corner clamped into its
// display.
std::vector<WindowNumberBadge> number_windows(std::vector<VisibleWindow> list);
std::vector<VisibleWindow> sort_for_badges(std::vector<VisibleWindow> list);
std::vector<WindowNumberBadge> numbered_windows();
// The frontmost window; of this program's windows only the main window.
std::optional<int32_t> foreground_window();

// Forgets the remembered foreground window (each entry does).
void foreground_forget();
// The worker: a pass every 150 ms until the mode ends.
void power_user_emit_window_numbers(shell::App& app);

}  // namespace quillon::power_user
