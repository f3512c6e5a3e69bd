// The AI clean-up's boxes.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::prettify {

void prettify_account_wire();

}  // namespace quillon::prettify
