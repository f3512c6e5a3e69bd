// The app picker as a modal mode ("app_picker" in the mode registry, an
// overlay): active while the picker is open, working while a launch with an
// automatic login plays. Entering (from power-user navigation's thread)
// opens it; leaving and the teardowns cancel it. Its key map, while it is
// open: letters and digits narrow the list (a single match launches),
// Backspace shortens the filter, Return and keypad Enter launch the best
// match, Escape cancels (a hook-worker job); Space and every other key are
// swallowed. Characters handed over by the Space layer or the inverter are
// typed into it. Key map on the dispatch thread; the rest on any thread.
#pragma once

#include <memory>

#include "app_picker/app_picker.h"
#include "keyboard/hook_key_press.h"
#include "keyboard/modal_mode.h"

namespace quillon::app_picker {

inline constexpr char kAppPickerModeName[] = "app_picker";

// True when the picker is open (every key is then claimed).
bool app_picker_key_map(AppPicker& picker, const keyboard::KeyPressArgs& a);

std::shared_ptr<keyboard::ModalMode> app_picker_modal_mode(AppPickerPorts ports);
// The picker behind the registered mode, or null when it is not registered.
AppPicker* app_picker_registered();

}  // namespace quillon::app_picker
