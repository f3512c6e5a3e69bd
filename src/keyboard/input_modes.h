// The input modes the router keeps: whether this thread is inside a routing
// pass, the reset of held modifiers, pending
// holds and indicators, and the emergency release of both Shift keys. The
// features' own parts of the resets are the input reactions' lists
// (input_reactions.h). Any thread.
#pragma once

#include <atomic>

#include "core/clock.h"

namespace quillon::keyboard {

struct HookState;

// True on a thread inside a routing pass (it holds the hook's state lock).
bool in_routing_pass();
// Marks this thread as inside a routing pass for its lifetime (the dispatch
// takes it together with the state lock).
class RoutingPassScope {
 public:
  RoutingPassScope();
  ~RoutingPassScope();
  RoutingPassScope(const RoutingPassScope&) = delete;
  RoutingPassScope& operator=(const RoutingPassScope&) = delete;
};
// When the event this thread is routing happened (its timestamp), for the
// parts the steps call that measure the time between the person's events
// (the chords engine's window); the clock's now outside a routing pass or
// for an event without a timestamp.
core::SteadyTime routed_event_time();
// Sets routed_event_time() for its lifetime (the router, around one event).
class RoutedEventTimeScope {
 public:
  explicit RoutedEventTimeScope(core::SteadyTime happened);
  ~RoutedEventTimeScope();
  RoutedEventTimeScope(const RoutedEventTimeScope&) = delete;
  RoutedEventTimeScope& operator=(const RoutedEventTimeScope&) = delete;

 private:
  core::SteadyTime previous_;
};
// Held modifiers, pending holds and indicators back to rest (used when a
// genius form opens, at the emergency release and after sign-in). Takes the
// state lock unless this thread holds it in a routing pass.
void reset_transient_input_state();
// Both Shift keys pressed within 100 ms of each other: lets go of every held
// modifier, hold and chord; the features that were active stay, only the
// hold and chord state that feeds them ends. Posts the release of synthetic
// modifiers left down. Dispatch thread, state lock held.
void both_shift_emergency_release(HookState& st);

}  // namespace quillon::keyboard
