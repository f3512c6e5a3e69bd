// The start-up step of the input taps: fills the pipeline's application
// handle, has the keyboard layout loaded and followed on the main thread,
// starts the dispatch worker ("mac-tap-dispatch") with the router, publishes
// the channel's sender, then starts the tap thread ("mac-tap"). Runs once per
// process; a second call does nothing. Failures are logged and start-up goes
// on: without a worker the taps pass every event, without the tap thread no
// input is observed. Called by start-up on the main thread.
#pragma once

#include <functional>

#include "platform/macos/tap/dispatch_worker.h"

namespace quillon::shell {
class App;
}

namespace quillon::platform::macos {

void input_taps_start(shell::App* app, HookRouter router);

// Runs fn once the taps are in place: at once when they were never started or
// are installed, otherwise on the tap thread right after it installed them
// (the host's `ready` waits for this). Any thread.
void input_taps_when_installed(std::function<void()> fn);
// Called by the tap thread after installing the taps.
void input_taps_installed_notify();

}  // namespace quillon::platform::macos
