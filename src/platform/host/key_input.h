// The host's keyboard and mouse: what a person's hands do, posted at the HID
// level without any program's marker, so the event taps see them as input.
// Modifiers are their own flags-changed events carrying the generic flag and
// the key's device bit; key events carry the modifier flags held at the time
// (and the Caps Lock flag while the lock is on). Each call returns after its
// last event has been delivered or swallowed.
//
// Any thread; calls are serialised (there is one keyboard and one mouse).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/host/event.h"

namespace quillon::platform::host {

// The key code of a key name: a `Key` member name (KeyA, Num1, RightArrow,
// Backspace, Space, Return, Tab, Escape, ShiftLeft, ...) or an alias (one
// letter or digit, Left, Right, Up, Down, Enter).
std::optional<uint16_t> key_input_keycode_for_name(std::string_view name);

struct KeyPress {
  std::string key;
  std::vector<std::string> modifiers = {};  // "cmd", "shift", "alt", "ctrl"
};

// Presses and releases each key with its modifiers held around it.
core::Status key_input_press(const std::vector<KeyPress>& keys);

// One entry of a key sequence: a press and release with modifiers held
// around it, one key pressed or released and left so, or a pause.
struct KeyEntry {
  enum class Kind { Stroke, Down, Up, Wait };
  Kind kind = Kind::Stroke;
  KeyPress press;        // Stroke: key and modifiers; Down/Up: key only
  uint32_t wait_ms = 0;  // Wait
};
inline constexpr uint32_t kKeyWaitMaxMs = 5000;
// Plays the entries in order. Every entry is checked first (key and modifier
// names, pauses of at most kKeyWaitMaxMs): a bad one is an error naming it and
// nothing is posted. A pause waits on the process clock after the events
// before it were delivered.
core::Status key_input_play(const std::vector<KeyEntry>& entries);
// Types text on the current layout, with Shift, Option and dead keys as a
// person would; an error names the first character no key produces.
core::Status key_input_type_text(std::string_view utf8);
// What one key event does: press, release, or repeat while held (a press
// with the autorepeat field set).
enum class KeyAction { Down, Up, AutoRepeat };
// One key event (tests).
core::Status key_input_key_event(uint16_t keycode, KeyAction action);

// The mouse: moves, buttons (0 left, 1 right, 2 middle, n other), wheel lines.
core::Status pointer_move(Point to);
core::Status pointer_button(uint32_t button, bool down);
core::Status pointer_scroll(int32_t dx_lines, int32_t dy_lines);

inline constexpr int kPointerWaitLimitMs = 5000;
inline constexpr uint32_t kPointerButtons = 32;

// One step of a person's mouse. The pointer first moves to `at` when it is
// elsewhere (a drag while a button is held); then Down and Up press or
// release the button, Click presses and releases it `click_count` times (the
// n-th press and release carrying click state n, as a double or triple click
// does), Wheel turns the wheel by whole lines. `modifiers` ("cmd", "shift",
// "alt", "ctrl") are pressed before and released after the step; `wait_ms`
// pauses before it, once everything before has been delivered.
struct PointerAction {
  enum class Type { Move, Down, Up, Click, Wheel };
  Type type = Type::Move;
  Point at;
  uint32_t button = 0;
  int click_count = 1;
  std::vector<std::string> modifiers = {};
  int32_t dx = 0, dy = 0;
  int wait_ms = 0;
};
// Runs the steps in order; returns after the last event has been delivered
// or swallowed. An unknown modifier is refused before anything is posted.
core::Status pointer_input_run(const std::vector<PointerAction>& actions);

}  // namespace quillon::platform::host
