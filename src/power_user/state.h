// The process-wide state of power-user navigation: atomic flags read by the
// keyboard hook and by every mode the navigation starts, without a lock.
// Every write is a swap or a store; every read a plain load.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "core/thread_group.h"
#include "platform/macos/vision/region_screenshot.h"

namespace quillon::shell {
class App;
}

namespace quillon::power_user {

// The mode's name in the mode registry.
inline constexpr std::string_view kModeName = "power_user";

struct PowerUserState {
  std::atomic<bool> active{false};
  std::atomic<uint64_t> gen{0};
  std::atomic<bool> dispatched{false};
  std::atomic<bool> escape_while_dispatched{false};
  std::atomic<bool> grid_shown{false}, grid_prompt_open{false};
  // The keyboard drag: `active`, the anchor (start, pixels), the rectangle
  // mode (`screenshot`; false draws an arrow), the P latch (flag_a) and the
  // fast flag of the last direction press (flag_b). The platform's finish
  // reads and clears it.
  platform::macos::PowerUserDragState drag;
  std::atomic<uint8_t> drag_directions{0};
  std::atomic<bool> drag_loop_running{false};
  std::atomic<int32_t> nudge_level{0};
  std::atomic<bool> nudge_speed_up_held{false}, nudge_speed_down_held{false};
  std::atomic<int8_t> nudge_speed_repeat{0};
  std::atomic<uint8_t> nudge_directions{0};
  std::atomic<bool> nudge_loop_running{false};
  std::atomic<bool> nudge_repeat_running{false};
  std::atomic<bool> scroll_layer_held{false};
  std::atomic<uint8_t> scroll_layer_direction{0};
  std::atomic<bool> scroll_layer_shift{false};
  std::atomic<bool> scroll_layer_loop_running{false};
  // The application handle of the first entry.
  std::atomic<shell::App*> app{nullptr};
  // The "hold" trigger's key (a Key code; 0xFFFF none), released to leave.
  std::atomic<uint32_t> hold_key{0xFFFF};
};
PowerUserState& power_user_state();

bool power_user_active();
bool power_user_dispatched();

// The short threads of the mode (window numbers, prefetch, pickers, the
// after-raise refreshes); waited for at exit.
core::ThreadGroup& power_user_threads();

}  // namespace quillon::power_user
