// The keys the router may swallow now, told to the desktop whenever they
// change (host::event_taps_set_swallowable_keys): a desktop whose taps claim
// keys before they are pressed lets every other key pass without asking the
// router. What may be swallowed is the pipeline's part `swallowable_keys`;
// the dispatch worker asks again after every event it routed, and the tap
// thread once the taps are installed. Any thread.
#pragma once

#include "platform/host/event_tap.h"

namespace quillon::platform::macos {

// Asks the part and tells the desktop when the answer differs from the last
// one told (key codes sorted, repeats dropped). Nothing without the part.
void swallowable_keys_refresh();
// The last set told to the desktop (tests).
host::SwallowableKeys swallowable_keys_told();

}  // namespace quillon::platform::macos
