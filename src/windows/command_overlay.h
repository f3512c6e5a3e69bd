// The command overlays: the per-monitor windows ("command-overlay-0" .. "-3")
// that the three modal modes share (power user bit 1, modal editing 2,
// highlight 4). A mode's entry adds its bit and ensures the windows; its exit
// removes the bit, and when no mode uses them any more the windows are
// hidden 60 ms later unless a mode took them again meanwhile, so switching
// straight from one mode to another never blanks them. Every change of the
// users advances a generation that makes a stale pending hide do nothing.
// Any thread; the users have their own lock, never held across a window
// operation.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "windows/overlay_pool.h"

namespace quillon::shell {
class App;
}

namespace quillon::windows {

inline constexpr uint8_t kOverlayUserPowerUser = 1, kOverlayUserMadness = 2, kOverlayUserHighlight = 4;
inline constexpr std::chrono::milliseconds kOverlayHideDelay{60};

uint8_t command_overlay_users();
std::atomic<uint64_t>& command_overlay_generation();

// Adds the bit and ensures the windows (log target "command-overlay"); the
// caller shows them with overlay_windows_show.
PoolOutcome command_overlay_show(shell::App& app, uint8_t mode_bit);
// Removes the bit; the last user's release starts the delayed hide.
void command_overlay_release(shell::App& app, uint8_t mode_bit);
// The delayed hide: after 60 ms, with no user and the generation unchanged,
// hides the windows, then shows them again if a mode took them meanwhile.
void command_overlay_hide_later(shell::App& app, uint64_t generation);
void command_overlay_hide_all();
// With a user: ensures and shows the windows again.
void command_overlay_reshow(shell::App& app);
// Sends the event to every command overlay with its monitor's geometry.
void command_overlay_emit(const std::string& event, const nlohmann::ordered_json& payload);

// Tests: no users.
void command_overlay_reset_for_testing();

}  // namespace quillon::windows
