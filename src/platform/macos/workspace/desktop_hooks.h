// Call points into features built above the platform layer: the application
// shell's own windows, the context menu, the settings, the power-user mode's
// drag state, the command overlays and the musical notes. Start-up installs
// them as those features land; a call point not filled yet answers "none" or
// does nothing, so the platform code runs without the feature. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillon::platform::macos {

// The power-user drag state (owned by the power-user mode). The platform's
// drag release reads the start point and clears the five flags.
struct PowerUserDragState {
  std::atomic<bool> active{false};
  std::atomic<bool> screenshot{false};
  std::atomic<bool> flag_a{false}, flag_b{false}, flag_c{false};
  std::atomic<int32_t> start_x{0}, start_y{0};
};

struct DesktopHooks {
  // The shell's own web-view windows by native window number.
  std::function<bool(int32_t window_number)> own_window_exists;
  std::function<bool(int32_t window_number, double width, double height)> own_window_set_size;
  std::function<bool(int32_t window_number, double x, double y)> own_window_set_position;
  // The context menu's recorded target application (0: never opened).
  std::function<int32_t()> previous_frontmost_pid;
  // Whether the shared application object is the active one.
  std::function<bool()> own_app_is_active;
  // The setting powerUserNavCenterCursorOnPick.
  std::function<bool()> center_cursor_on_pick;
  // Command overlays: generation advance, hide, show again when active, emit.
  std::function<void()> command_overlays_generation_advance;
  std::function<void()> command_overlays_hide;
  std::function<void()> command_overlays_show_if_active;
  std::function<void(std::string_view event, const nlohmann::json& payload)> command_overlay_emit;
  // Power-user mode: "power-user-drag" {active:false}, end mark, chirp, state emit.
  std::function<void()> power_user_drag_inactive_emit;
  std::function<void()> power_user_drag_end_mark;
  std::function<void(std::string_view key)> power_user_chirp;
  std::function<void()> power_user_emit_state;
  // Musical notes: plays the notes ("cg").
  std::function<void(std::string_view notes)> musical_notes_play;
};

// Replaces the hooks (start-up, tests).
void desktop_hooks_install(DesktopHooks hooks);
DesktopHooks desktop_hooks();

}  // namespace quillon::platform::macos
