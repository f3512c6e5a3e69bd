// The release of a power-user drag: a screenshot drag copies the pixels of the
// rectangle to the pasteboard as one "public.png" item and flashes it on the
// command overlays; an ordinary drag replays the movement as a synthetic
// left-button drag from the start point to the pointer. Coordinates arrive in
// pixels and are converted to points for capture and posting.
//
// The power-user mode owns the drag state and the command overlays; it hands
// its feedback calls to the release (DragFeedback), and the screenshot cue is
// played through the desktop parts' note player.
//
// Runs as a thread-pool job (it blocks for the waits, through core::clock()).
// The drag flags are cleared with atomic exchanges, so a second release racing
// with the first does nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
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

// The caller's feedback around a release; an empty member is skipped.
struct DragFeedback {
  // Command overlays: generation advance, hide, show again when active, emit.
  std::function<void()> overlays_generation_advance;
  std::function<void()> overlays_hide;
  std::function<void()> overlays_show_if_active;
  std::function<void(std::string_view event, const nlohmann::ordered_json& payload)> overlay_emit;
  // Power-user mode: "power-user-drag" {active:false}, end mark, chirp, state emit.
  std::function<void()> drag_inactive_emit;
  std::function<void()> drag_end_mark;
  std::function<void(std::string_view key)> chirp;
  std::function<void()> emit_state;
};

inline constexpr std::chrono::milliseconds kScreenshotHideWait{90};
inline constexpr std::chrono::milliseconds kScreenshotFlashLife{170};
inline constexpr std::chrono::milliseconds kDragMoveWait{16};
inline constexpr std::chrono::milliseconds kDragDownWait{40};
inline constexpr std::chrono::milliseconds kDragStepWait{16};
inline constexpr std::chrono::milliseconds kDragUpWait{30};
inline constexpr int kDragSteps = 16;

void screenshot_region_to_clipboard(PowerUserDragState& drag, const DragFeedback& feedback);
// The thread-pool job posted by the input pipeline when a power-user drag ends.
void power_user_drag_finish_job(PowerUserDragState& drag, const DragFeedback& feedback);

// The flash counter (tests).
uint64_t screenshot_flash_counter();

}  // namespace quillon::platform::macos
