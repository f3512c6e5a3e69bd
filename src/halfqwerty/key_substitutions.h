// Key substitutions: the keyboard inverter (a key replaced by its mirror on
// the other hand's side) in its three places — ordinary typing (the trigger
// key held, or Space held in HalfQwerty), a modal text input and the
// keyboard-driven overlays — and the two small substitutions, the pipe keys
// as Backspace and Caps Lock as Return.
//
// The Space-hold state is a set of process-wide atomics shared by the
// router's steps (dispatch thread), the hold-to-arm timers (threads of the
// group "hold-to-arm") and the HalfQwerty feedback jobs (hook-worker pool).
// A hold-to-arm timer carries the hold sequence it started with: a later
// Space press or release, or the reset, makes it do nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/thread_group.h"
#include "keyboard/route_steps.h"

namespace quillon::halfqwerty {

inline constexpr int64_t kNeverMs = INT64_MIN / 2;

// The inverter's flag: its trigger key holds the mirrored keyboard.
std::atomic<bool>& inverter_active();

struct InverterSpaceState {
  std::atomic<bool> armed{false};
  std::atomic<bool> armed_by_modal{false};        // leaving the modal text input disarms
  std::atomic<bool> disarmed_by_right_key{false}; // no automatic re-arm until that input is left
  std::atomic<bool> hold_pending{false};          // a hold-to-arm timer runs
  std::atomic<uint64_t> hold_sequence{0};
  std::atomic<bool> modal_space_held{false}, modal_space_used{false};
  std::atomic<bool> overlay_space_held{false};
  // Ordinary typing: Space held as the mirror modifier, whether that hold
  // was used (its release then types nothing) and whether a key was mirrored.
  std::atomic<bool> hq_active{false}, hq_used{false}, hq_mirrored{false};
  // Idle arming: requested by each key press, fired by the watchdog.
  std::atomic<bool> idle_arm_wait{false};
  std::atomic<int64_t> last_key_ms{0};  // clock milliseconds of the last key press
  // When a pointer movement last armed (never: far in the past).
  std::atomic<int64_t> last_arm_ms{kNeverMs};
};
InverterSpaceState& inverter_space_state();

// The HalfQwerty settings as the watchdog copies them every 300 ms.
struct InverterCopies {
  std::atomic<bool> space_on{false};  // inverter and its Space trigger both on
  std::atomic<bool> disarm_on_right_key{true}, tint{true}, cursor_indicator{true}, arm_sound{true},
      keypress_sound{true}, hold_arm_enabled{true}, idle_arm_enabled{false};
  std::atomic<uint64_t> hold_arm_ms{250}, idle_arm_ms{2000};
};
InverterCopies& inverter_copies();
// Milliseconds of the process clock (the idle and pointer timings).
int64_t inverter_clock_ms();

// Inside a modal text input: the inverter while Space is held, the pipe keys
// and Caps Lock; true when the key was consumed.
bool inverter_space_and_key_substitutions(keyboard::Key key, bool shift, bool control, bool alt, bool command);
// In the keyboard-driven overlays; true when consumed.
bool inverter_overlay_key(keyboard::Key key, bool shift, bool control, bool alt, bool command);
bool inverter_overlay_target_active();
// Disarms (when armed): ends the holds, hides the tint, refreshes the indicator.
void inverter_disarm();

enum class HoldArmForm : uint8_t { Typing, Overlay, Modal };
// Starts a hold-to-arm timer; false (and no pending state) when its thread
// could not start.
bool hold_to_arm_start(HoldArmForm form);
void hold_to_arm_thread(HoldArmForm form, std::chrono::milliseconds hold, uint64_t n);
core::ThreadGroup& hold_to_arm_threads();

// Ends every Space hold and the arming (the transient-state reset).
void inverter_space_reset();
// The inverter's part of the transient-input reset: the flag, the accent on
// hold (its pending timer gives up) and the Space state.
void inverter_transient_reset();
// The inverter's part of the emergency release: the same, and the
// HalfQwerty tint goes when it was up.
void inverter_emergency_release();

// Router steps. Key down: keyboard_overlays, keyboard_inverter, halfqwerty,
// power_user_conversions. Key up: inverter_trigger_release,
// space_and_grid_releases, inverter_accents.
keyboard::Verdict keyboard_overlays_step(keyboard::KeyCtx& c);
keyboard::Verdict keyboard_inverter_step(keyboard::KeyCtx& c);
keyboard::Verdict halfqwerty_step(keyboard::KeyCtx& c);
keyboard::Verdict power_user_conversions_step(keyboard::KeyCtx& c);
keyboard::Verdict inverter_trigger_release_step(keyboard::KeyCtx& c);
keyboard::Verdict space_and_grid_releases_step(keyboard::KeyCtx& c);
keyboard::Verdict inverter_accents_step(keyboard::KeyCtx& c);

// The eight modifier keys (Caps Lock is not one).
bool is_modifier_key(keyboard::Key key);

}  // namespace quillon::halfqwerty
