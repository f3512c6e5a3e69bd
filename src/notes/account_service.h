// The notes, the image sync's record of uploads and the notes' images in their
// default place.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::notes {

void notes_account_wire();

}  // namespace quillon::notes
