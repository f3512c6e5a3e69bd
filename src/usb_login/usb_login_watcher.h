// The stick watcher, started once by start-up on the thread
// "usb-login-watcher". This platform offers no device notifications and no
// removable-volume listing, so the watcher logs its start and ends.
// A watcher that cannot be started is logged at ERROR ("Failed to spawn USB
// login watcher thread") and start-up goes on without it.
#pragma once

#include <functional>
#include <string>

#include "core/result.h"

namespace quillon::usb_login {

void usb_login_watcher_body();

using ThreadSpawner = std::function<core::Status(std::string name, std::function<void()> body)>;
// Starts the watcher (through `spawn` when given).
core::Status usb_login_watcher_start(const ThreadSpawner& spawn = nullptr);

}  // namespace quillon::usb_login
