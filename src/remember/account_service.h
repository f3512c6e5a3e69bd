// The remembered screenshot and its description.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::remember {

void remember_account_wire();

}  // namespace quillon::remember
