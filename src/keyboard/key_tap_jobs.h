// Pool jobs that tap a key as the system's own input: key down, 10 ms, key
// up, with the synthetic-input state raised around them by a counted scope
// (platform::macos::SyntheticInputScope), so a tap ending never lowers the
// state under another delivery still under way.
// The keys are marked, so the router never sees them.
// `named_key_tap_job` taps the key a name stands for (key_name_parse) and
// types the name as text when it names no key. Hook-worker pool.
#pragma once

#include <chrono>
#include <string>

#include "platform/macos/tap/key.h"

namespace quillon::keyboard {

inline constexpr std::chrono::milliseconds kKeyTapHold{10};

void key_tap_job(platform::macos::Key key);
void named_key_tap_job(std::string name);
// Posts named_key_tap_job to the hook-worker pool.
void named_key_tap_post(std::string name);

}  // namespace quillon::keyboard
