// The hotswaps of the signed-in account.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::didivovuv_hotswaps {

void didivovuv_hotswaps_account_wire();

}  // namespace quillon::didivovuv_hotswaps
