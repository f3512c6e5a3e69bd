// The YubiKey watcher: a thread that would follow keys being plugged in and
// pulled out. On this platform it writes its one line and ends; no events.
// A thread that cannot start is logged and the process goes on.
#pragma once

namespace quillon::vault::yubikey {

// Starts the watcher unless one runs.
void yubikey_watcher_start();
// Whether vault_config.json holds a wrap (challenge-response or PIV); false
// when it is missing or unreadable.
bool vault_config_has_wraps();

}  // namespace quillon::vault::yubikey
