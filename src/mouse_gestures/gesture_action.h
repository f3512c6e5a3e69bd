// Starting the action of a recognised gesture or a fired chord: the instant a
// modal mode is started this way is recorded (the modes read it to tell a
// deliberate activation from a stray key), then the action runs on a thread
// of its own through the chord action executor, so its waits never delay the
// keyboard hook. Any thread.
#pragma once

#include <optional>

#include "core/clock.h"
#include "core/result.h"
#include "core/thread_group.h"
#include "settings/chords.h"

namespace quillon::mouse_gestures {

// The reason when the thread cannot start (nothing runs then).
core::Status gesture_action_spawn(settings::ChordAction action);

// When `activate_madness` or `activate_power_user_nav` was last started here.
std::optional<core::SteadyTime> last_mode_activation();

// The action threads (tests wait for them).
core::ThreadGroup& gesture_action_threads();

}  // namespace quillon::mouse_gestures
