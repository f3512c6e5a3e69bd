// What keys do for the window picker: its shortcut opens it; while it is up,
// letters and the digits 1 to 9 are typed into it (in order), and Escape, the
// shortcut again or I close it; every other key is swallowed. Dispatch
// thread; only posts jobs.
#pragma once

#include "keyboard/hook_key_press.h"
#include "settings/settings.h"

namespace quillon::window_picker {

bool window_picker_key_map(const keyboard::KeyPressArgs& a, const settings::Settings& s);

}  // namespace quillon::window_picker
