#include "window_picker/key_map.h"

#include "keyboard/hook_worker_pool.h"
#include "keyboard/modal_key_maps.h"
#include "keyboard/modal_mode.h"
#include "keyboard/shortcut.h"
#include "window_picker/picker.h"

namespace quillon::window_picker {

bool window_picker_key_map(const keyboard::KeyPressArgs& a, const settings::Settings& s) {
  // The setting gates the shortcut only: a picker that is open (also one
  // power-user navigation opened) takes every key until it closes.
  const std::string shortcut = s.windowPickerEnabled ? s.windowPickerShortcut.value_or("") : std::string();
  const bool match = !shortcut.empty() &&
                     keyboard::shortcut_matches(keyboard::KeyChord{a.key, a.ctrl, a.alt, a.shift, a.meta}, shortcut);
  if (!window_picker_active()) {
    if (!match) return false;
    keyboard::hook_worker_post(window_picker_open_job);
    return true;
  }
  if (keyboard::is_mode_exit_key(a)) {
    // I ends the mode that launched the picker too, as Escape does.
    keyboard::modal_handoff_escaped();
    keyboard::hook_worker_post(window_picker_close_job);
    return true;
  }
  if (match || a.key == platform::macos::Key::Escape) {
    keyboard::hook_worker_post(window_picker_close_job);
    return true;
  }
  if (auto c = keyboard::mode_typed_char(a.key)) window_picker_type_char(*c);
  return true;
}

}  // namespace quillon::window_picker
