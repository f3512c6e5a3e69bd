// What the text-recognition probe asks of the neighbouring platform parts:
// the frontmost application's process id, the Accessibility reading of its
// focused window and the recent-miss marks, and the display geometry (the
// display under a point, the union of all displays, scale factors and the
// pixel conversion). ocr_sources() answers with those parts of this layer;
// tests hand the probe sources of their own. A missing answer means "none",
// so a probe fails with "no window or display to probe" rather than inventing
// a screen. Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace quillon::platform::macos {

// A rectangle in global points (left, top, right, bottom; y downwards).
struct OcrRect {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const OcrRect&) const = default;
};

// A display as the window server lists it: its identifier and bounds in points.
struct OcrDisplay {
  uint32_t id = 0;
  OcrRect bounds;
};

// The Accessibility reading of an application's focused window. `created` is
// false when the application's element could not be made; position and size
// are present when they could be read.
struct AxFocusedWindowReading {
  bool created = false;
  std::optional<std::pair<double, double>> position;
  std::optional<std::pair<double, double>> size;
};

struct OcrSources {
  std::function<int32_t()> front_pid;                    // 0: none
  std::function<bool(int32_t pid)> ax_recently_missed;
  // Reads AXFocusedWindow, then its AXPosition and AXSize, with the given messaging timeout.
  std::function<AxFocusedWindowReading(int32_t pid, double timeout_seconds)> read_focused_window;
  std::function<std::optional<OcrRect>()> desktop_bounds_points;
  // The display that contains the point (at most one).
  std::function<std::optional<OcrDisplay>(double x, double y)> display_at_point;
  std::function<double(double x, double y)> scale_factor_at;
  std::function<std::pair<int32_t, int32_t>(double x, double y)> points_to_pixels;
};

// The answers of this layer: the frontmost-app record, Accessibility and the
// display geometry (screen/displays.h).
OcrSources ocr_sources();

// The answers with the documented fallbacks for missing sources.
int32_t ocr_front_pid(const OcrSources& s);
double ocr_scale_factor_at(const OcrSources& s, double x, double y);  // 1.0 without a source
// points_to_pixels; without a source: coordinates times the scale factor,
// rounded half away from zero, saturated to 32 bits, NaN as 0.
std::pair<int32_t, int32_t> ocr_points_to_pixels(const OcrSources& s, double x, double y);

}  // namespace quillon::platform::macos
