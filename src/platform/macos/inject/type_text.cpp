#include "platform/macos/inject/type_text.h"

#include "core/utf8.h"
#include "platform/host/event.h"
#include "platform/macos/inject/synthetic_input.h"

namespace quillon::platform::macos {

core::Status type_text_unicode(std::string_view utf8) {
  std::u16string units = core::utf8_to_u16(utf8);
  size_t pos = 0;
  while (pos < units.size()) {
    size_t len = std::min(kTypeChunkUnits, units.size() - pos);
    char16_t last = units[pos + len - 1];
    if (pos + len < units.size() && last >= 0xD800 && last <= 0xDBFF) --len;
    std::u16string chunk = units.substr(pos, len);
    for (bool down : {true, false}) {
      auto e = host::event_create_keyboard(synthetic_event_source(), 0, down);
      if (e) {
        e->set_flags(0);
        e->set_unicode_string(chunk);
      }
      if (auto st = post_marked_event(e); !st) return st;
    }
    pos += len;
  }
  return {};
}

core::Status type_text_marked(std::string_view utf8) {
  if (utf8.empty()) return {};
  SyntheticInputScope raised;
  return type_text_unicode(utf8);
}

void type_text_thread_body(std::string text) {
  SyntheticInputScope raised;
  (void)type_text_marked(text);
}

}  // namespace quillon::platform::macos
