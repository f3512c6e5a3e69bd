// The password list and the state of its two rollouts.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::unprotected_passwords {

void unprotected_passwords_account_wire();

}  // namespace quillon::unprotected_passwords
