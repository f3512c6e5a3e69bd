// The library: its database, the stored copies in their default place or in
// a storage folder the settings name, the dropped files' uploads, the
// re-enrichment cooldown, and the re-enrichment runs and thumbnail queue
// that work on them.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::references {

void references_account_wire();

}  // namespace quillon::references
