#include "platform/macos/inject/synthetic_modifiers.h"

#include "app/logger.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/tap/key_codes.h"
#include "platform/macos/tap/keyboard_layout.h"
#include "platform/macos/tap/pipeline_parts.h"

namespace quillon::platform::macos {

SyntheticModifiers& synthetic_modifiers() {
  static auto* s = new SyntheticModifiers;
  return *s;
}

void synthetic_modifiers_track(uint64_t mask) {
  auto& s = synthetic_modifiers();
  if (mask != 0) {
    uint64_t zero = 0;
    s.since_ms.compare_exchange_strong(zero, unix_now_ms());
  } else {
    s.since_ms.store(0);
    s.warned.store(false);
  }
}

void synthetic_modifiers_emergency_release() {
  auto& s = synthetic_modifiers();
  uint64_t held = s.mask.exchange(0);
  s.since_ms.store(0);
  s.warned.store(false);
  const std::pair<uint64_t, Key> order[] = {{kFlagMaskShift, Key::ShiftLeft},
                                            {kFlagMaskControl, Key::ControlLeft},
                                            {kFlagMaskAlternate, Key::Alt},
                                            {kFlagMaskCommand, Key::MetaLeft}};
  bool iso = keyboard_layout_variant_flag();
  for (auto [flag, key] : order) {
    if (!(held & flag)) continue;
    if (auto code = keycode_for_key(key, iso)) (void)post_modifier_key_event(*code, 0);
  }
  if (held != 0) {
    app::session_log_line(app::LogLevel::Warn, "mac/tap",
                          "emergency release cleared synthetic " + modifier_flags_text(held));
  }
  // A throttled pointer gets its speed back as well.
  if (auto& restore = pipeline_parts().mouse_throttle_force_restore) restore();
}

}  // namespace quillon::platform::macos
