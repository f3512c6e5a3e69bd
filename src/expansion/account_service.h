// The expansions' timed work after a delivery (the pasteboard restores and
// the paste watches) and the use counts not yet written, ended and written
// with the account that expanded.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::expansion {

void expansion_account_wire();

}  // namespace quillon::expansion
