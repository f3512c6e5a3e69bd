// What the window features use of other modules, handed over by the start-up
// wiring (windows_connect, src/lib/wire_windows.cpp): the settings store's
// snapshot and commit, the page channel, the frontmost-application record
// with the focus hand-back, and the display services the action-feedback
// placement reads. Every member is required; windows_parts_missing() names
// the empty ones, and start-up logs each at ERROR. Until connected, the
// settings count as unreadable (features off), events go nowhere, no focus
// is handed back and the action-feedback window stays where it is.
// Any thread; the parts are replaced as a whole (start-up, tests).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/settings.h"

namespace quillon::shell {
class App;
}

namespace quillon::windows {

// A rectangle in pixels (right and bottom exclusive).
struct PixelBounds {
  int32_t left = 0, top = 0, right = 1920, bottom = 1080;
};

// target: a window label, or none for every window. The payload's members
// reach the page in the order given.
using PageEventSink = std::function<void(const std::optional<std::string>& target, const std::string& event,
                                         const nlohmann::ordered_json& payload)>;

struct WindowsParts {
  // The current settings; none when they cannot be read.
  std::function<std::optional<settings::Settings>()> settings_snapshot;
  // Stores the record through the settings store (the result is not read).
  std::function<void(const settings::Settings&)> settings_commit;
  // Events and hook calls to the pages.
  PageEventSink page_events;
  // The frontmost-application observer's last activated process id (0: none)
  // and the hand-back that re-activates it on the main thread.
  std::function<int32_t()> last_activated_pid;
  std::function<void(shell::App&, int32_t pid)> focus_hand_back;
  // The pointer in pixels, the scale factor of the display at a pixel, and
  // the desktop's bounds in pixels.
  std::function<std::pair<int32_t, int32_t>()> cursor_location_pixels;
  std::function<double(int32_t x, int32_t y)> scale_factor_at_pixel;
  std::function<PixelBounds()> follower_default_bounds;
  // The element-hints overlay's warm-up (its own settings decide whether it
  // acts), run by the window pre-creation at start.
  std::function<void(shell::App&)> element_hints_prewarm;
};

void windows_connect(WindowsParts parts);
// A copy of the connected parts (empty members before windows_connect).
WindowsParts windows_parts();
std::vector<std::string> windows_parts_missing();

}  // namespace quillon::windows
