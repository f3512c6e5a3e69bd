// The templates of the signed-in account.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::templates {

void templates_account_wire();

}  // namespace quillon::templates
