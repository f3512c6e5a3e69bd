// The per-account stores' reloads after a user switch ("snippets",
// "settings", ...), in the order they run; results are ignored. Filled at
// start-up (app_setup). The other reactions of other modules to the account
// are in account_reactions.h.
//
// Any thread may read the hooks; install them once at start-up (or in tests).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quillon::auth {

struct AccountHooks {
  // The per-account stores' reloads, in the order they run after a switch
  // ("snippets", "settings", ...). Results are ignored.
  std::vector<std::pair<std::string, std::function<void()>>> store_reloads;
};

// A copy of the installed hooks.
AccountHooks account_hooks();
void account_hooks_install(AccountHooks hooks);
// Adds one store's reload at the end of the reload list.
void account_store_reload_register(std::string name, std::function<void()> reload);

// Arms the login run of the autorun: set when sync starts for a new session,
// taken (exchanged with false) by the first clean sync pass, cleared by
// sign-out. Owned here until the autorun runner takes it over.
std::atomic<bool>& autorun_login_pending();

}  // namespace quillon::auth
