// Posting one synthetic input (key, button, pointer move) with the modifiers
// the system holds, and the small family of posting operations the features
// use. Every event is marked (synthetic_input.h). Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/macos/tap/hook_event.h"

namespace quillon::platform::macos {

using SyntheticInput = HookEventKind;

// True when the input could not be posted.
bool inject_post_input(const SyntheticInput& input);

// n times key down then key up, no delay; stops at the first error.
core::Status mac_key_tap_repeat(uint16_t keycode, uint64_t flags, uint32_t n);
core::Status mac_key_tap_cmd_v();
core::Status mac_key_tap_delete_n(uint32_t n);
// Blocks until the system has delivered every event posted so far (at most
// `limit`; false then). Not on the tap's own thread, which delivers them.
bool posted_input_wait_delivered(std::chrono::milliseconds limit);

// Space down, 10 ms, Space up, with the synthetic-input state raised.
void space_tap_marked();
// Releases the right button, then taps Escape (see the body for the timing).
void right_release_escape();
// A left or right click through the input-simulation path: unmarked events.
void button_click_unmarked(Button button);
// One pixel-unit scroll of amount / 3; nothing for -2..2.
void scroll_wheel_post(int32_t amount);

// Whether the key is down in the HID-system state; none without a key code.
std::optional<bool> char_key_is_down(Key key);
bool digit_key_is_down(uint8_t d);
// True when some item, lower-cased, is in the set.
bool any_name_in_set(const std::vector<std::string>& names, const std::set<std::string>& set);

}  // namespace quillon::platform::macos
