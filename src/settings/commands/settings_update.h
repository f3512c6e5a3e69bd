// settings_update: the body of `update_settings`, the one place where a
// whole record from the main window enters the system. It checks the
// modal-editing bindings, switches modes, servers and timers by comparing
// it with the stored record, moves the profile, layer and chord lists into
// their own stores, commits, applies the committed record to the running
// features, and answers it with the stores' lists.
// Runs on the command thread; takes no lock across its steps.
#pragma once

#include "core/result.h"
#include "settings/settings.h"

namespace quillon::settings {

// `verified`: the sign-in gate's answer (session_verified_recently), tested
// first. `incoming` is the argument as read; masked secrets in it keep their
// stored values.
core::Result<Settings> settings_update(Settings incoming, bool verified);

}  // namespace quillon::settings
