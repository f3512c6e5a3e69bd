// The per-user store registry: every store that holds one account's data
// (settings, snippets, templates, the list stores, and each later one) is
// registered here by the wiring in src/lib, with the step that empties or
// reloads it. Sign-out and a user switch run every registered step, so
// nothing of one account stays visible to, or is saved for, another.
//
// A per-user store also declares itself when it is created
// (user_store_declare). The start-up check (user_store_check) logs an ERROR
// line for every declared or required store that nobody registered, and a
// store declared after the check that is not registered logs the same line at
// once: a store cannot quietly miss the reset.
//
// A user switch also keeps each registered store's file (by its name) for
// the account it belongs to (auth/user_switch.h).
//
// Any thread. Steps run in registration order, without the registry's lock.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::app {

// A per-user store exists (called by the store itself, once).
void user_store_declare(std::string_view name);
// The wiring's registration: `reset` empties the store or reloads it from the
// data folder (whatever is on disk for the account now signed in, if any).
void user_store_register(std::string name, std::function<void()> reset);

// Runs every registered reset (after sign-out, after a user switch's wipe).
void user_stores_reset_all();

// The start-up check: every name in `required` and every declared store must
// be registered. Logs "per-user store <name> is not registered for sign-out
// and user switch" at ERROR for each one missing and answers their names.
std::vector<std::string> user_store_check(const std::vector<std::string>& required);

std::vector<std::string> user_stores_registered();
// Whether a user switch can keep the store's file for its account: its name
// is one file name of the data folder. The start-up check logs "per-user
// store <name> cannot be kept for its account at a user switch ..." at ERROR
// for each registered one that is not.
bool user_store_name_keepable(std::string_view name);
// Forgets registrations, declarations and the check (tests).
void user_store_registry_reset_for_testing();

}  // namespace quillon::app
