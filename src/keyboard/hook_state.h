// The hook's shared state: the `HookState` record that every routing pass
// holds under the state lock, and the three shared flags that travel with it.
// Created by keyboard_listener_start; until then every event passes
// untouched.
// Lock order: the state lock, then the check lock, then the key buffer's.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "core/clock.h"
#include "core/result.h"
#include "platform/macos/tap/key.h"

namespace quillon::keyboard {

using platform::macos::Key;
using Instant = core::SteadyTime;

struct HookFlags {
  std::atomic<bool> popup_visible{false};
  std::atomic<bool> context_menu_override{false};  // raised by Option + right click
  std::atomic<bool> pass_next_backspace{false};
};

struct HookState {
  std::optional<Key> last_key;
  std::optional<Instant> last_key_at;
  bool last_key_swallowed = false;
  std::optional<Instant> modifier_at;
  std::optional<Instant> shift_left_at, shift_right_at;
  std::optional<Instant> shift_left_released_at, shift_right_released_at;
  bool ctrl_held = false, alt_held = false, shift_held = false, cmd_held = false, space_held = false;
  double pointer_x = 0, pointer_y = 0;
  std::optional<Instant> last_move_at;
  bool left_held = false, right_held = false;
  // The last left press (pixels; press_seq: its click-owner lookup) and the
  // last left release that was a plain click, for drag and double-click
  // selection.
  double press_x = 0, press_y = 0;
  std::optional<Instant> press_at;
  uint64_t press_seq = 0;
  double release_x = 0, release_y = 0;
  std::optional<Instant> release_at;
  // One bit per button (1 << kind) whose press an empowered-mouse action
  // swallowed: its release is swallowed too.
  uint32_t swallowed_releases = 0;
};

struct HookShared {
  std::mutex lock;  // the state lock
  HookState state;
  HookFlags flags;
};

// Null before the listener started.
HookShared* hook_shared();
// Creates the HookState and starts the hook-worker pool (once).
core::Status keyboard_listener_start();

// Tests: a fresh HookState (the shared record stays allocated).
void hook_state_reset_for_testing();

}  // namespace quillon::keyboard
