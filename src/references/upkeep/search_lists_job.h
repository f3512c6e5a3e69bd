// The account's upkeep of the search lists (storage/search_lists.h): a
// background run that builds them when they are missing or too far behind
// and catches up the papers changed since, a step at a time through a
// connection of its own. A step's writes hold the library's lock, as every
// write does; its long reading is done before, outside it, so searches
// (which rank over the full-text index meanwhile) wait for one step's
// writes at most. Progress goes to the session log ("references/search").
//
// The run belongs to the account signed in when it began: the account's end
// stops it before its next step and waits for it, so nothing of it touches
// the next account's library; every step is its own transaction, and the
// next run resumes where it stopped. Any thread.
#pragma once

namespace quillon::references {

// The account's build: searches may start runs for it (a library used
// without an account's context, as by a bench, builds the lists itself).
void references_search_lists_upkeep_enable();

// Starts a run unless one is running or no account's context runs the
// upkeep. Nothing to do when the lists are current; a run that cannot start
// is logged, and the next call tries again.
void references_search_lists_upkeep();

// The account's end: no run starts any more, and the running one stops
// before its next step and is waited for.
void references_search_lists_upkeep_stop();

// Waits until no run is running (for tests).
void references_search_lists_upkeep_wait_idle();

}  // namespace quillon::references
