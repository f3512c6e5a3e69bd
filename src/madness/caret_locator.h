// The caret locator: a tap of left Control in modal editing (pressed and
// released within 400 ms with no other key between) flashes a bar at the
// caret of the application in front, drawn by the command overlays
// ("madness-caret-locator" {x, y, w, h} in pixels). The hook stamps the slot
// when left Control goes down, empties it on any other key, and posts
// madness_locator_job when it comes up. Nothing shows while a query is typed
// or an action runs. Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "core/clock.h"

namespace quillon::shell {
class App;
}

namespace quillon::madness {

inline constexpr std::chrono::milliseconds kLocatorTapLimit{400};

void madness_locator_stamp(core::SteadyTime at);
void madness_locator_timer_clear();
// The hook's job at the release of left Control, which happened at
// `released_at` (the job itself may run later).
void madness_locator_job(core::SteadyTime released_at);

// The bar for a caret (bottom-left x, y and height in pixels; h <= 0 when
// unknown) at a scale factor: w = 3 x s, h = the caret's or 22 x s.
struct LocatorBar {
  int32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const LocatorBar&) const = default;
};
LocatorBar madness_locator_bar(int32_t caret_x, int32_t caret_y, int32_t caret_h, double scale);
// Probes the frontmost application's caret and shows the bar, or logs the
// miss and plays the failure cue.
void madness_caret_locator();

}  // namespace quillon::madness
