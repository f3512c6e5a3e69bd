// The event router: each event walks the chain of named steps for its kind
// (route_chains.h), in order. A step claims the event (swallow or pass) or
// leaves it to the next; an event no step claims passes. Keys nothing else
// claims end in the key-press handler, the key-down chain's last step.
// Runs on the dispatch thread with the state lock held.
#pragma once

#include <string_view>
#include <vector>

#include "keyboard/hook_state.h"
#include "keyboard/route_steps.h"
#include "platform/macos/tap/hook_event.h"

namespace quillon::keyboard {

// True when the event is swallowed.
bool hook_route_event(const platform::macos::HookEvent& event, HookState& state, HookFlags& flags);

// The step names of each chain, in routing order.
std::vector<std::string_view> key_down_chain();
std::vector<std::string_view> key_up_chain();
std::vector<std::string_view> button_press_chain();
std::vector<std::string_view> button_release_chain();
std::vector<std::string_view> pointer_move_chain();
std::vector<std::string_view> wheel_chain();

inline constexpr int64_t kStuckInjectionMs = 5000;
inline constexpr auto kAutoRepeatReuse = std::chrono::milliseconds(49);
inline constexpr auto kBothShiftWindow = std::chrono::milliseconds(100);

}  // namespace quillon::keyboard
