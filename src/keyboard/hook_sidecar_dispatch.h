// The input pipeline's router: every HookEvent the dispatch worker receives
// passes through here, on the worker's thread. The answer is true when the
// event must be blocked. Until the pipeline's features arrive it lets every
// event through.
#pragma once

#include "platform/macos/tap/hook_event.h"

namespace quillon::keyboard {

bool hook_sidecar_dispatch(const platform::macos::HookEvent& event);

}  // namespace quillon::keyboard
