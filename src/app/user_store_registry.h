// The per-user stores' own declarations: every store that holds one
// account's data declares itself when it is created (user_store_declare).
// Which stores an account owns, and the step that forgets each at sign-out
// and user switch, the account's services declare (account/account_context.h);
// the start-up check (user_store_check) logs an ERROR line for every store
// that declared itself but no service names, and a store declared after the
// check that no service names logs the same line at once: a store cannot
// quietly miss the reset.
//
// Any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillon::app {

// A per-user store exists (called by the store itself, once).
void user_store_declare(std::string_view name);
std::vector<std::string> user_stores_declared();

// The start-up check: every name in `required` and every declared store must
// be among `known` (the stores the account's services name). Logs "per-user
// store <name> is not registered for sign-out and user switch" at ERROR for
// each one missing and answers their names; later declarations are checked
// against `known` at once.
std::vector<std::string> user_store_check(const std::vector<std::string>& known,
                                          const std::vector<std::string>& required = {});

}  // namespace quillon::app
