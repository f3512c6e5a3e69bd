// The hook entry: the dispatch worker hands every HookEvent here, one at a
// time, and swallows the event when the answer is true. Each pass records
// the key press's timing, takes the state lock, routes the event
// (hook_route.h) inside a failure guard, and logs a slow pass (100 ms or
// more) with its step breakdown, naming the event kind only: the characters
// typed never reach the log. Before keyboard_listener_start every event
// passes. Dispatch thread only.
#pragma once

#include <string>

#include "platform/macos/tap/hook_event.h"

namespace quillon::keyboard {

bool hook_sidecar_dispatch(const platform::macos::HookEvent& event);

// The event's kind for logs: KeyPress(KeyA), MouseMove { x: 1.0, y: 2.0 }, ...
std::string hook_event_debug_text(const platform::macos::HookEvent& event);

inline constexpr double kSlowDispatchMs = 100.0;

}  // namespace quillon::keyboard
