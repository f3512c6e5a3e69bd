// The time saved by the account's expansions: what it earned goes to its own
// settings when the account ends, and the next account starts from nothing.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::typing_feedback {

void typing_feedback_account_wire();

}  // namespace quillon::typing_feedback
