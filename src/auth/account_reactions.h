// The reactions of other modules to the account's sign-out, user switch and
// sign-in: account-bound state held elsewhere is dropped, the windows of the
// previous session go, and the pickers' windows are made ahead again. (The
// account's running jobs stop through its context, account/account_context.h.) One
// registry, filled by the start-up wiring (src/lib); each list runs in its
// order, without any account lock held. account_reactions_missing() names
// the required reactions that are absent ("sign_out: key_buffer"); start-up
// reports them at ERROR and a test fails on them.
// A feature that joins later adds its reaction in the wiring (and its name to
// the required ones below).
// Set at start-up (and in tests); read from any thread (each call takes a copy).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace quillon::auth {

using NamedReaction = std::pair<std::string, std::function<void()>>;

// A part of the previous account's data that another module removes at a
// user switch: its name in the registry ("references"), what it is in the
// log ("the references DB"), the entry listed when it cannot be removed (its
// module's name for it), and the removal.
struct WipeReaction {
  std::string name;
  std::string what;
  std::string listed;
  std::function<core::Status()> wipe;
};

struct AccountReactions {
  // Every sign-out (after the pre-logout sync of a sign-out the person
  // asked for; the ones the backend forces too): the account-bound state
  // goes, while the session slot still holds the account.
  std::vector<NamedReaction> sign_out;
  // Every local sign-out, the ones the backend forces included, once the
  // session slot is empty: the account's keys and device links go.
  std::vector<NamedReaction> local_cleanup;
  // A user switch, before the previous account's files are removed.
  std::vector<NamedReaction> user_switch;
  // A user switch, beside the removal of the files: a failure refuses the
  // sign-in like a file that cannot be removed.
  std::vector<WipeReaction> user_switch_wipe;
  // A user switch whose keep completed, once the new account's own kept
  // data is back: what the account starts from where nothing of its own
  // came back (sync's empty state).
  std::vector<NamedReaction> user_switch_fresh;
  // After a user switch, before "user-switched" is emitted (only once the
  // application handle exists): the previous session's windows.
  std::vector<NamedReaction> windows_reset;
  // The end of every sign-in (a reaction that needs the application asks
  // for its handle itself).
  std::vector<NamedReaction> signed_in;
  // The first sync pass after a sign-in failed or had errors (a cue).
  std::vector<NamedReaction> initial_sync_trouble;
};

void account_reactions_set(AccountReactions reactions);
AccountReactions account_reactions();
// Runs the reactions of one list in order.
void account_reactions_run(const std::vector<NamedReaction>& list);
// The required reactions that are absent, as "<list>: <name>".
std::vector<std::string> account_reactions_missing();

}  // namespace quillon::auth
