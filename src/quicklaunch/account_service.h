// Quick launch's apps, its pins and its launches waiting to type a login.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::quicklaunch {

void quicklaunch_account_wire();

}  // namespace quillon::quicklaunch
