#include "madness/caret_locator.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "app/logger.h"
#include "typing_feedback/musical_notes.h"
#include "madness/mode.h"
#include "platform/macos/ax/caret_probe.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "windows/command_overlay.h"

namespace quillon::madness {

namespace mac = platform::macos;

namespace {

struct Slot {
  std::mutex mu;
  std::optional<core::SteadyTime> at;
};
Slot& slot() {
  static auto* s = new Slot;
  return *s;
}

}  // namespace

void madness_locator_stamp(core::SteadyTime at) {
  std::lock_guard g(slot().mu);
  slot().at = at;
}

void madness_locator_timer_clear() {
  std::lock_guard g(slot().mu);
  slot().at.reset();
}

void madness_locator_job(core::SteadyTime released_at) {
  std::optional<core::SteadyTime> at;
  {
    std::lock_guard g(slot().mu);
    at = std::exchange(slot().at, std::nullopt);
  }
  if (!at || released_at - *at > kLocatorTapLimit) return;
  if (!madness_active() || madness_in_query_input() || madness_actions_in_flight() > 0) return;
  auto r = madness_threads().spawn_named("madness-locator", madness_caret_locator);
  if (!r.ok())
    app::session_log_line(app::LogLevel::Error, "madness/locator", "locator thread failed: " + r.error());
}

LocatorBar madness_locator_bar(int32_t caret_x, int32_t caret_y, int32_t caret_h, double scale) {
  const double s = std::max(1.0, scale);
  LocatorBar b;
  b.h = caret_h > 0 ? caret_h : static_cast<int32_t>(22.0 * s);
  b.w = mac::round_to_i32(3.0 * s);
  b.x = caret_x - b.w / 2;
  b.y = caret_y - b.h;
  return b;
}

void madness_caret_locator() {
  auto caret = mac::caret_rect_for_pid(mac::front_pid());
  if (!caret) {
    app::session_log_line(app::LogLevel::Info, "madness/locator", "caret NOT located (no AX caret)");
    typing_feedback::musical_notes_play("10");
    return;
  }
  auto [px, py] = mac::pixels_to_points(caret->x, caret->y);
  const LocatorBar b = madness_locator_bar(caret->x, caret->y, caret->h, mac::scale_factor_at(px, py));
  app::session_log_line(app::LogLevel::Info, "madness/locator",
                        "caret located: tier=ax bar=(" + std::to_string(b.x) + "," + std::to_string(b.y) + ") " +
                            std::to_string(b.w) + "x" + std::to_string(b.h));
  windows::command_overlay_emit("madness-caret-locator", {{"x", b.x}, {"y", b.y}, {"w", b.w}, {"h", b.h}});
}

}  // namespace quillon::madness
