// The autorun's sequences, its launch ledger and its runner: the runner stops
// before the chains and launches it starts.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::autorun {

void autorun_account_wire();

}  // namespace quillon::autorun
