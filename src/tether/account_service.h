// Tether's pairing answers and the files of its older layout.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::tether {

void tether_account_wire();

}  // namespace quillon::tether
