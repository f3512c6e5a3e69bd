// The hook's shared state: the `HookState` record that every routing pass
// holds under the state lock, the three shared flags that travel with it,
// the per-thread routing trace, the key timing table, and the process-wide
// input-mode flags the router reads. Created by keyboard_listener_start;
// until then every event passes untouched.
// Lock order: the state lock, then the check lock, then the key buffer's.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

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

// The routing trace of the pass in progress on this thread.
void hook_trace_begin();
void hook_trace_mark(const char* label);
// Ends the pass: the step list ("lock:0.1,...,end:0.3") and the total ms.
struct HookTrace {
  double total_ms = 0;
  std::string steps;
};
HookTrace hook_trace_end();

// The key timing table: the 16 newest key presses.
struct KeyTimingRecord {
  std::optional<Instant> locked_at, routed_at;
  uint64_t seq = 0;
  uint64_t event_ms = 0;
  double wall_ms = 0;
  Instant received_at{};
};
inline constexpr size_t kKeyTimingCapacity = 16;
uint64_t key_timing_begin(uint64_t event_ms, double wall_ms, Instant received_at);
void key_timing_set_locked(uint64_t seq, Instant at);
void key_timing_set_routed(uint64_t seq, Instant at);
std::vector<KeyTimingRecord> key_timing_records();

// Process-wide input-mode flags read by the router.
std::atomic<bool>& inverter_active();
// The injecting state of synthetic input (owned by the platform layer).
bool injecting();
// Held modifiers, pending holds and indicators back to rest (used when a
// genius form opens, at the emergency release and after sign-in).
void reset_transient_input_state();
// True on a thread inside a routing pass (it holds the hook's state lock).
bool in_routing_pass();

// Tests: a fresh HookState (the shared record stays allocated).
void hook_state_reset_for_testing();

}  // namespace quillon::keyboard
