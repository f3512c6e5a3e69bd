// The login run of the autorun, armed by the account. The reactions of other
// modules to sign-out, a user switch and a sign-in are in account_reactions.h;
// the per-user stores reset through app/user_store_registry.h.
// Any thread.
#pragma once

#include <atomic>

namespace quillon::auth {

// Arms the login run of the autorun: set when sync starts for a new session,
// taken (exchanged with false) by the first clean sync pass, cleared by
// sign-out. Owned here until the autorun runner takes it over.
std::atomic<bool>& autorun_login_pending();

}  // namespace quillon::auth
