// Screen capture through the system's capture service: the shareable display
// for an identifier (the display list is cached for 10 seconds and asked again
// when it lacks the display) and one image of a rectangle of a display at a
// given scale. Any thread; the cache's lock is never held across a query.
#pragma once

#include <chrono>
#include <cstdint>

#include "core/result.h"
#include "platform/host/screen_images_png.h"

namespace quillon::platform::macos {

inline constexpr std::chrono::seconds kCaptureDisplayCacheLife{10};

// The capture service's handle of a display.
struct CaptureDisplay {
  uint32_t id = 0;
};

// "display <id> not shareable" when the system does not list it.
core::Result<CaptureDisplay> sc_display_for_id(uint32_t display_id);

// `x`, `y`, `width`, `height` in points relative to the display's top-left
// corner; the image is round(width * scale) x round(height * scale) pixels,
// without the cursor.
core::Result<platform::host::RgbImage> sc_capture_display_rect(const CaptureDisplay& display, double x, double y,
                                                               double width, double height, double scale);

// Forgets the cached display list (tests).
void capture_display_cache_clear();
// How often the shareable content was queried (tests of the cache).
int capture_display_queries();

}  // namespace quillon::platform::macos
