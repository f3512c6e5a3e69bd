// Where another application's text caret is, through the Accessibility
// interface of its focused element: the caret probe `ax_caret_rect` and the
// rules that keep slow or unhelpful applications from stalling its callers.
// A probe asks for at most 0.15 s per request; one that misses, or takes
// longer than 60 ms, marks the application in the Accessibility miss map
// (ax_elements.h) so it is skipped for 2500 ms; a concurrent probe of the
// same application gets the last result instead of queuing (when it is
// younger than 1500 ms). Callers: text expansion's placement, the completion
// popup, modal editing. Any thread; each table has its own lock, never held
// across an Accessibility call.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

namespace quillon::platform::macos {

inline constexpr double kCaretProbeTimeout = 0.15;
inline constexpr std::chrono::milliseconds kCaretSlowProbe{60};
inline constexpr std::chrono::milliseconds kCaretCacheLife{1500};

// The caret in physical pixels: (x, y) its bottom-left point (y its bottom
// edge), h its height.
struct CaretRect {
  int32_t x = 0, y = 0, h = 0;
  bool operator==(const CaretRect&) const = default;
};

// The probe. Every miss is logged at DEBUG only; callers fall back.
std::optional<CaretRect> ax_caret_rect(int32_t pid);
// None for pid 0 or an application being skipped; else the probe.
std::optional<CaretRect> caret_rect_for_pid(int32_t pid);
// The frontmost application's caret point, without the height.
std::optional<std::pair<int32_t, int32_t>> frontmost_caret_point();
// The application has a miss mark younger than 2500 ms.
bool caret_skip_active(int32_t pid);
// Marks the application skipped from now.
void caret_skip_update(int32_t pid);
// Adds the pid to the probes in flight; false when it was there already.
bool caret_probe_mark_inflight(int32_t pid);

// Tests: forgets the cache and the probes in flight.
void caret_probe_reset();

}  // namespace quillon::platform::macos
