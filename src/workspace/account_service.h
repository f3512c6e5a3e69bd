// The workspace profiles of the signed-in account.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::workspace {

void workspace_account_wire();

}  // namespace quillon::workspace
