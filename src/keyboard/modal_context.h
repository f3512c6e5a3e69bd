// What the key layers and the inverter ask of the modal modes and keyboard
// overlays, through the connected ModalModes (keyboard_parts.h): whether each
// is up, whether a modal text input collects typed text, and the hand-over
// of a key to that input. A mode that is not connected is not active.
// Any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/macos/tap/key.h"

namespace quillon::keyboard {

bool highlight_active();
bool madness_active();
bool power_user_active();
// Highlight mode collecting text (false until highlight mode is built).
bool highlight_text_input_open();
bool madness_in_query_input();
// Highlight collecting text, or modal editing collecting query text.
bool modal_text_input_open();
// Mouse keys, element hints, the window picker or the app picker.
bool keyboard_overlays_active();
bool power_user_dispatched();
// Power-user navigation is up with nothing of its own engaged.
bool power_user_nav_bare();
// Hands a key to the open modal text input's key handler on this thread.
void modal_query_key(platform::macos::Key key, std::optional<std::string> ch, bool shift);
// The Space a modal Space hold held back, handed over after all.
void modal_space_job();

}  // namespace quillon::keyboard
