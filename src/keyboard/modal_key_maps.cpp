#include "keyboard/modal_key_maps.h"

#include "keyboard/key_names.h"
#include "keyboard/keyboard_parts.h"
#include "keyboard/scroll_keys.h"
#include "settings/store/settings_store.h"

namespace quillon::keyboard {

namespace {

// The maps whose modes are not part of this build claim nothing; each is
// filled with its feature, in this place of the order.
bool mouse_keys_map(const KeyPressArgs&, const settings::Settings&) { return false; }
bool mapped(const ModalKeyMaps::Map& map, const KeyPressArgs& a, const settings::Settings& s) {
  return map && map(a, s);
}
bool radial_options_picker_map(const KeyPressArgs&) { return false; }
bool app_picker_map(const KeyPressArgs&) { return false; }

bool signed_in() {
  const auto& verified = keyboard_parts().session_verified;
  return verified && verified();
}

}  // namespace

bool is_mode_exit_key(const KeyPressArgs& a) {
  return a.key == Key::KeyI && !a.ctrl && !a.alt && !a.shift && !a.meta;
}

std::optional<char> mode_typed_char(Key key) {
  if (auto c = qwerty_letter(key)) return c;
  return digit_char(key);
}

bool modal_key_maps(const KeyPressArgs& a) {
  if (!signed_in()) return false;
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return false;
  const settings::Settings& s = *snap.value();
  const ModalKeyMaps& maps = keyboard_parts().key_maps;
  if (maps.observe) maps.observe(a);
  if (mouse_keys_map(a, s)) return true;
  if (mapped(maps.element_hints, a, s)) return true;
  if (mapped(maps.window_picker, a, s)) return true;
  if (radial_options_picker_map(a)) return true;
  if (app_picker_map(a)) return true;
  if (mapped(maps.power_user, a, s)) return true;
  return scroll_keys_map(KeyChord{a.key, a.ctrl, a.alt, a.shift, a.meta}, s);
}

}  // namespace quillon::keyboard
