// How the keyboard hook reaches modal editing: the router's steps
// ("modal_editing_trigger" and "modal_editing_keys" on key down,
// "modal_editing_keys" on key up) and the jobs they post. Keys and the exit
// go to the mode through the modes' serial channel (keyboard/modal_mode.h),
// so they reach it in the order they were typed. The steps run on the dispatch
// thread and never block; the jobs run on the pool.
#pragma once

#include "keyboard/route_steps.h"
#include "madness/mode.h"

namespace quillon::madness {

// Key down: the shortcut enters ("hold" trigger mode: the held key) or
// toggles the mode; swallowed.
keyboard::Verdict modal_editing_trigger(keyboard::KeyCtx& c);
// Key down while the mode is active: held modifiers and Space are noted,
// Escape ends the mode, every other key goes to the mode; swallowed.
keyboard::Verdict modal_editing_keys_down(keyboard::KeyCtx& c);
// Key up while the mode is active: modifier fields follow their releases; a
// tap of left Control asks for the caret locator; swallowed.
keyboard::Verdict modal_editing_keys_up(keyboard::KeyCtx& c);

// A button press or a wheel turn while the mode is active (not our own
// input): the screen may change, so the word cache is refreshed ("input",
// 300 ms). Always continues.
keyboard::Verdict modal_editing_pointer_press(keyboard::ButtonCtx& c);
keyboard::Verdict modal_editing_pointer_wheel(keyboard::MoveCtx& c);

// The jobs, with the global application handle.
void madness_enter_job();
void madness_exit_job();
void madness_toggle_job();
// A key from the key-layer path: the key, its code and character, no modifiers.
void madness_key_job(platform::macos::Key key, uint32_t code, std::optional<char32_t> ch);

// A key the key layers or the inverter hand to the mode (with its character
// and Shift), in order with the typed keys.
void madness_layer_key(platform::macos::Key key, std::optional<std::string> ch, bool shift);

// The "hold" trigger's record: cleared when the mode ends.
void madness_hold_clear();
// The release of the "hold" trigger's key: true, and the record cleared,
// when `key` is the recorded key.
bool madness_hold_release(platform::macos::Key key);

}  // namespace quillon::madness
