#include "platform/macos/pointer/pointer_buttons.h"

#include "platform/host/event_source.h"

namespace quillon::platform::macos {

bool pointer_buttons_down() {
  for (uint32_t b = 0; b < 3; ++b)
    if (host::event_source_button_state(host::EventSourceState::CombinedSession, b)) return true;
  return false;
}

}  // namespace quillon::platform::macos
