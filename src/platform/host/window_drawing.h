// What the simulated applications' windows look like on screen: screen
// capture draws every visible window over the display's own image, back to
// front, as a white panel with a thin border and a title bar, and the
// application's field draws its text in the window it lives in, on the
// monospace grid of field_layout.h, in DejaVu Sans Mono (FreeType). Drawing
// happens at capture time, so a capture always shows the field's current text
// and the windows' current frames. Parts of a display that no window covers
// keep the display's image. Any thread.
#pragma once

#include <cstdint>

#include "platform/host/displays.h"
#include "platform/host/screen_images_png.h"

namespace quillon::platform::host {

inline constexpr const char* kFieldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
// The title bar's height in points, from the window's top edge.
inline constexpr double kWindowTitleBarHeight = 28;

// Draws the windows that overlap `area` (global points) into `out`, whose
// pixels cover `area` exactly (so the pixel scale is out.width / area.width).
void draw_application_windows(const HostRect& area, RgbImage& out);

}  // namespace quillon::platform::host
