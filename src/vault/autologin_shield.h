// The automatic login's keyboard shield: while a login types into another
// application, the keyboard hook swallows the user's key and button presses,
// remembers them so their releases are swallowed too, and counts them for the
// login player. Escape, or both Shift keys pressed within 100 ms of each
// other, stop the login. The player arms the shield before every step that
// types (8000 ms) and releases it when done; the input watchdog lowers a
// shield whose deadline passed and, 10001 ms after a release, forgets presses
// whose releases never came.
//
// One process-wide record. Times are the clock's monotonic milliseconds (a
// wall-clock change can neither stretch nor drop the shield). Any thread; the
// key and button sets have their own locks, the rest are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/macos/tap/hook_event.h"

namespace quillon::vault {

inline constexpr int64_t kShieldWindowMs = 8000;
inline constexpr int64_t kShieldBothShiftMs = 100;
inline constexpr int64_t kShieldLeftoverForgetMs = 10001;

struct AutologinShield {
  std::atomic<int64_t> deadline_ms{0};     // 0: down
  std::atomic<int64_t> released_at_ms{0};  // 0: never lowered
  std::atomic<bool> abort_requested{false};
  std::atomic<uint32_t> ignored_inputs{0};
  std::atomic<bool> swallow_releases{false};
  std::atomic<int64_t> left_shift_ms{0}, right_shift_ms{0};
};
AutologinShield& autologin_shield();

// Raises the shield, or moves its deadline, to now + 8000 ms.
void autologin_shield_arm();
// Lowers the shield; records the release time when it was up.
void autologin_shield_release();
// The deadline is set and still ahead.
bool autologin_shield_active();

// The login player's side: a run starts with neither a stop request nor a
// count left over from an earlier run; at its end it takes the count of
// presses swallowed meanwhile (the count starts again at 0).
void autologin_shield_run_start();
uint32_t autologin_shield_take_ignored();
bool autologin_shield_abort_requested();

// What a key press under the shield asks of the hook: the press is always
// swallowed; `emergency_release` when it was the second Shift of the pair.
struct ShieldKeyVerdict {
  bool emergency_release = false;
};
// A key press while the shield is up (the caller checked active).
ShieldKeyVerdict autologin_shield_key_press(platform::macos::Key key);
// A button press while the shield is up: remembered and counted once.
void autologin_shield_button_press(platform::macos::Button button);
// A release: true (swallow) when its press was swallowed by the shield; the
// swallow mark clears once both sets are empty.
bool autologin_shield_key_release(platform::macos::Key key);
bool autologin_shield_button_release(platform::macos::Button button);

// The hook's transient-state reset: a running login is asked to stop, the
// shield lowered, both sets emptied, the mark and both Shift times cleared.
// The count of ignored presses stays: the run that is stopping reports it
// when it ends (a new run starts it from 0).
void shield_state_reset();

// The watchdog's pass (every 300 ms): lowers a shield past its deadline
// (WARN) and forgets leftovers 10001 ms after a release.
void autologin_shield_watchdog_pass();

// The presses still remembered (tests, the login player).
std::vector<platform::macos::Key> autologin_shield_held_keys();
size_t autologin_shield_held_button_count();

}  // namespace quillon::vault
