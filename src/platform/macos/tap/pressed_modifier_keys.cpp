#include "platform/macos/tap/pressed_modifier_keys.h"

namespace quillon::platform::macos {

std::atomic<uint32_t>& pressed_modifier_keys() {
  static std::atomic<uint32_t> mask{0};
  return mask;
}

std::optional<int> pressed_modifier_row(Key key) {
  switch (key.code) {
    case Key::ShiftLeft: return 0;
    case Key::ShiftRight: return 1;
    case Key::ControlLeft: return 2;
    case Key::ControlRight: return 3;
    case Key::Alt: return 4;
    case Key::AltGr: return 5;
    case Key::MetaLeft: return 6;
    case Key::MetaRight: return 7;
    default: return std::nullopt;
  }
}

void pressed_keys_mask_update(Key key, bool down) {
  auto row = pressed_modifier_row(key);
  if (!row) return;
  uint32_t bit = 1u << *row;
  if (down) pressed_modifier_keys().fetch_or(bit);
  else pressed_modifier_keys().fetch_and(~bit);
}

}  // namespace quillon::platform::macos
