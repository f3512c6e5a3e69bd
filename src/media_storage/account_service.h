// The move into a new media folder, a job of the account whose files it
// moves and whose setting it changes.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::media_storage {

void media_storage_account_wire();

}  // namespace quillon::media_storage
