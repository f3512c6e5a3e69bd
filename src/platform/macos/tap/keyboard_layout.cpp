#include "platform/macos/tap/keyboard_layout.h"

#include <atomic>

#include "app/logger.h"
#include "core/utf8.h"
#include "platform/macos/tap/key_codes.h"
#include "platform/macos/tap/pipeline_parts.h"

namespace quillon::platform::macos {

namespace {
constexpr size_t kMaxTranslatedUnits = 8;
}

std::mutex& keyboard_layout_lock() {
  static auto* mu = new std::mutex;
  return *mu;
}

KeyboardLayoutState& keyboard_layout_state() {
  static auto* s = new KeyboardLayoutState;
  return *s;
}

bool keyboard_layout_variant_flag() {
  std::lock_guard g(keyboard_layout_lock());
  return keyboard_layout_state().loaded && keyboard_layout_state().iso;
}

void keyboard_layout_load() {
  auto source = host::copy_current_keyboard_layout_input_source();
  if (!source) {
    app::session_log_line(app::LogLevel::Warn, "mac/tap", "no current keyboard layout input source");
    return;
  }
  host::KeyLayoutDataRef data = source->layout_data;
  source.reset();
  uint32_t kbd_type = host::keyboard_hardware_type();
  bool iso = host::keyboard_get_layout_type(static_cast<uint8_t>(kbd_type)) == host::kKeyboardISO;

  // Characters are looked up again on the new layout. The pipeline's cache lock
  // and ours are never held together.
  if (auto& clear = pipeline_parts().char_key_cache_clear) clear();

  host::KeyLayoutDataRef previous;
  {
    std::lock_guard g(keyboard_layout_lock());
    auto& s = keyboard_layout_state();
    previous = std::move(s.layout_data);  // released after the lock
    s.layout_data = data;
    s.keyboard_type = kbd_type;
    s.iso = iso;
    s.loaded = true;
  }
  app::session_log_line(app::LogLevel::Info, "mac/tap",
                        std::string("keyboard layout loaded: uchr=") + (data ? "true" : "false") +
                            " kbd_type=" + std::to_string(kbd_type) + " iso=" + (iso ? "true" : "false"));
}

void keyboard_layout_on_change() { keyboard_layout_load(); }

void keyboard_layout_tracking_start() {
  keyboard_layout_load();
  static std::atomic<bool> registered{false};
  if (!registered.exchange(true)) host::keyboard_layout_add_observer(keyboard_layout_on_change);
}

std::optional<std::string> keycode_to_text(uint16_t keycode, uint64_t flags) {
  host::KeyLayoutDataRef data;
  uint32_t kbd_type;
  {
    std::lock_guard g(keyboard_layout_lock());
    auto& s = keyboard_layout_state();
    if (!s.loaded || !s.layout_data) return std::nullopt;
    data = s.layout_data;
    kbd_type = s.keyboard_type;
  }
  uint32_t mods = ((flags & kFlagMaskShift) ? host::kUCModifierShift : 0) |
                  ((flags & kFlagMaskAlphaShift) ? host::kUCModifierAlphaLock : 0) |
                  ((flags & kFlagMaskAlternate) ? host::kUCModifierOption : 0);
  uint32_t dead = 0;
  size_t n = 0;
  char16_t buf[kMaxTranslatedUnits];
  if (host::uc_key_translate(*data, keycode, host::kUCKeyActionDown, mods, kbd_type, 0, &dead,
                             kMaxTranslatedUnits, &n, buf) != 0 ||
      n == 0) {
    return std::nullopt;
  }
  std::u32string chars = core::u16_to_u32(std::u16string_view(buf, n));
  for (char32_t c : chars) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xF700 && c <= 0xF8FF)) return std::nullopt;
  }
  return core::u32_to_utf8(chars);
}

}  // namespace quillon::platform::macos
