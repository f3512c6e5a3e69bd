// The account's services of this build (account/account_context.h): each
// module registers its own from its wiring function, called here in the
// order a user switch moves their files. A feature with per-account data
// joins with one line here.
#pragma once

#include <string>
#include <vector>

namespace quillon::lib {

// Registers every account service, afresh.
void account_services_wire();

// The per-user stores the services declare, by file name.
std::vector<std::string> required_user_stores();

// What is wrong with the account's services ("autorun", "chains: needs
// quicklaunch", "autorun: stop"): the services with jobs must be there, each
// with its stop step.
std::vector<std::string> account_services_missing();

// The start-up check: ERROR lines for, and the names of, the stores that
// declared themselves but no service names.
std::vector<std::string> user_stores_check();

}  // namespace quillon::lib
