#include "keyboard/hook_sidecar_dispatch.h"

namespace quillon::keyboard {

bool hook_sidecar_dispatch(const platform::macos::HookEvent&) { return false; }

}  // namespace quillon::keyboard
