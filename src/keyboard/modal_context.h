// What the key layers, the inverter and HalfQwerty ask of the modal modes,
// through the mode registry (modal_mode.h): whether each layer mode is up,
// whether a modal text input collects typed text, and the hand-over of a key
// to that input. A mode that is not part of this build is not active.
// Any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/macos/tap/key.h"

namespace quillon::keyboard {

bool highlight_active();
bool madness_active();
bool power_user_active();
// Highlight collecting text.
bool highlight_text_input_open();
bool madness_in_query_input();
// An active mode collecting typed text (highlight's input, modal editing's
// query).
bool modal_text_input_open();
// Modal editing or highlight owns every key (chords stand aside).
bool editing_mode_active();
// Mouse keys, element hints, the window picker or the app picker.
bool keyboard_overlays_active();
bool power_user_dispatched();
// Power-user navigation is up with nothing of its own engaged.
bool power_user_nav_bare();
// Hands a key to the open modal text input's key handler on this thread.
void modal_query_key(platform::macos::Key key, std::optional<std::string> ch, bool shift);
// Hands a key to highlight when it is active, else to modal editing; false
// when neither is active.
bool editing_mode_key(platform::macos::Key key, std::optional<std::string> ch, bool shift);
// The Space a modal Space hold held back, handed over after all.
void modal_space_job();

}  // namespace quillon::keyboard
