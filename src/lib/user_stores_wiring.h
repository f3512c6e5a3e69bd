// The per-user stores of this build, registered with the per-user store
// registry (app/user_store_registry.h) so that sign-out and a user switch
// empty or reload each of them. A store of per-user data joins here with one
// line, and its file name joins kRequiredUserStores.
#pragma once

#include <string>
#include <vector>

namespace quillon::lib {

// The stores that must be registered, by file name, in reset order.
const std::vector<std::string>& required_user_stores();

// Registers every per-user store's reset.
void user_stores_wire();

// The start-up check: ERROR lines for, and the names of, the required or
// declared stores that are not registered.
std::vector<std::string> user_stores_check();

}  // namespace quillon::lib
