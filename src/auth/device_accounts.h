// The accounts that have completed a sign-in on this device: a device-level
// file "signed_in_accounts.json" in the data folder ({"accounts": [<user
// id>, ...]}, written atomically, 0600), never moved at a user switch. Only
// an id on this list counts as evidence of whose data the folder holds (the
// marker last_user_id.txt, the stores' ownerId stamps); any other text may be
// damage and is no evidence.
//
// A folder from before the list existed has none: the first read seeds it
// with the marker's id when the marker holds a well-formed one, so a switch
// away from the account that signed in last is still seen. An unreadable
// list is set aside ("<name>.invalid-<UTC time>", logged) and seeded the same
// way. Called on the sign-in's own task; any thread.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "core/result.h"

namespace quillon::auth {

inline constexpr const char* kDeviceAccountsFile = "signed_in_accounts.json";

std::filesystem::path device_accounts_path();
// The ids on the list (seeded as above when there is no readable list).
std::set<std::string> device_accounts();
// Adds the id (a user id) to the list; writes only when it is new.
core::Status device_accounts_add(const std::string& user_id);

}  // namespace quillon::auth
