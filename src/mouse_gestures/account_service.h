// The mouse gestures of the signed-in account.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::mouse_gestures {

void mouse_gestures_account_wire();

}  // namespace quillon::mouse_gestures
