#include "keyboard/modal_key_maps.h"

#include "keyboard/key_names.h"
#include "keyboard/keyboard_parts.h"
#include "keyboard/modal_mode.h"
#include "settings/store/settings_store.h"

namespace quillon::keyboard {

namespace {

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
  if (a.key == Key::Escape) modal_handoff_escaped();
  for (const auto& m : modal_modes())
    if (m->handle_key(a, s)) return true;
  return false;
}

}  // namespace quillon::keyboard
