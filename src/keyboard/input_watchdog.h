// The input watchdog: one background thread ("input-watchdog"), started once
// at start-up, that wakes every 300 ms and repairs input states whose events
// were lost. Its pass runs the input reactions' `watchdog_pass` list in
// order (input_reactions.h): the cursor follower's button check (the tracked
// windows follow the pointer again after a lost release); the login shield's
// deadline and leftovers, a gesture capture's cap and stranded triggers,
// stranded reposition-grid digits and the focus block screen (each joins its
// place with its feature); and the keyboard inverter's settings copy with
// its idle arming and the HalfQwerty indicator refresh.
#pragma once

#include <chrono>

#include "core/result.h"
#include "core/thread_group.h"

namespace quillon::keyboard {

inline constexpr std::chrono::milliseconds kInputWatchdogPeriod{300};

// One pass (without the sleep).
void input_watchdog_pass();
// Starts the thread (once; a second call does nothing).
core::Status input_watchdog_start();
// Asks the thread to end after its current pass (exit).
void input_watchdog_stop();
core::ThreadGroup& input_watchdog_threads();

}  // namespace quillon::keyboard
