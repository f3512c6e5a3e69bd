// The frame of an application's focused window through Accessibility, cached
// for 250 ms per process id (an absence is cached too), so a burst of probes
// asks once. Any thread; the cache's lock is never held across the query.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/macos/vision/ocr_sources.h"

namespace quillon::platform::macos {

inline constexpr std::chrono::milliseconds kFocusedWindowCacheLife{250};
inline constexpr double kFocusedWindowAxTimeoutSeconds = 0.15;

// None for pid 0, an application recently missed, an element that cannot be
// made, or a window without a readable, non-empty position and size.
std::optional<OcrRect> ax_focused_window_frame(int32_t pid);
// Same, with the sources given (the probe passes the ones it runs with).
std::optional<OcrRect> ax_focused_window_frame(const OcrSources& sources, int32_t pid);

// Forgets the cached frame (tests).
void focused_window_cache_clear();

}  // namespace quillon::platform::macos
