// USB sign-in's threads: the watcher, the offer and its cue.
// A thread of the group is joinable and counted while it runs; shutdown waits
// for the group (with a bound) and tests wait for it to be idle.
#pragma once

#include "core/thread_group.h"

namespace quillon::usb_login {

core::ThreadGroup& usb_login_threads();

}  // namespace quillon::usb_login
