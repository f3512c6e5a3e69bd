// The accountability log of the signed-in account.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::accountability {

void accountability_account_wire();

}  // namespace quillon::accountability
