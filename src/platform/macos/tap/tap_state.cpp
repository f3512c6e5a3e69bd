#include "platform/macos/tap/tap_state.h"

namespace quillon::platform::macos {

TapState& tap_state() {
  static auto* s = new TapState;
  return *s;
}

core::SetOnce<shell::App*>& hook_app_handle() {
  static auto* cell = new core::SetOnce<shell::App*>;
  return *cell;
}

}  // namespace quillon::platform::macos
