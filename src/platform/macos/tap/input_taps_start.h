// The start-up step of the input taps: fills the pipeline's application
// handle, has the keyboard layout loaded and followed on the main thread,
// starts the dispatch worker ("mac-tap-dispatch") with the router, publishes
// the channel's sender, then starts the tap thread ("mac-tap"). Runs once per
// process; a second call does nothing. Failures are logged and start-up goes
// on: without a worker the taps pass every event, without the tap thread no
// input is observed. Called by start-up on the main thread.
#pragma once

#include "platform/macos/tap/dispatch_worker.h"

namespace quillon::shell {
class App;
}

namespace quillon::platform::macos {

void input_taps_start(shell::App* app, HookRouter router);

}  // namespace quillon::platform::macos
