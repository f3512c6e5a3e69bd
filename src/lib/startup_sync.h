// The start-up sync for a signed-in user: a task of the asynchronous run time
// that the start-up routine spawns when the session was verified recently.
// Sync itself fills the account's call points (auth/account_hooks.h:
// `sync_is_initialized`, `sync_init`) when it is part of the build; while
// they are empty this task ends without acting.
#pragma once

namespace quillon::shell {
class App;
}

namespace quillon::lib {

// Ends at once when sync already runs or no user id or session token is
// there; otherwise initialises sync with the user, the token and this
// device's fingerprint. A failure writes "[Startup] Failed to initialize
// sync: <error>" to standard error.
void startup_sync_init(shell::App* app);

}  // namespace quillon::lib
