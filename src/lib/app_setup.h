// The start-up routine, run once on the main thread when the event loop is
// ready. Its steps run in a fixed order; each subsystem's step joins in its
// place as the subsystem is built. An error ends the process.
#pragma once

#include "core/result.h"

namespace quillon::shell {
class App;
}

namespace quillon::lib {

core::Status app_setup(shell::App& app);

// Set by app_run when the data folder had to be tightened to 0700 before the
// log was open; app_setup logs it once the log exists.
void note_data_dir_tightened();

// Once the program is ready: the start-up writes that nothing waits for
// (the window-rules mark of a record with no ignored windows), on a thread
// of their own.
void app_after_ready();

}  // namespace quillon::lib
