// The snippets of the signed-in account.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::snippets {

void snippets_account_wire();

}  // namespace quillon::snippets
