// The chains and the chain runner: a running chain stops before the launches
// and logins it started.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::chains {

void chains_account_wire();

}  // namespace quillon::chains
