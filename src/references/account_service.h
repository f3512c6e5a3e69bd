// The library: its database, the stored copies in their default place and the
// re-enrichment cooldown.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::references {

void references_account_wire();

}  // namespace quillon::references
