// The auto-login player: a login being typed stops with the account.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::autologin {

void autologin_account_wire();

}  // namespace quillon::autologin
