// The steps of the event router: what a step sees of the event in progress
// (the key, button or pointer position, the hook's state and flags) and what
// it answers. A step claims the event (Swallow or Pass) or leaves it to the
// next (Continue). The router's own steps are declared here; a feature's
// steps live in its module and join the chains through the wiring
// (route_chains.h).
//
// Every routed event is the person's: the system's own input carries its
// marker in the event's source user data and the taps pass it unrouted. So a
// step never asks whether synthetic input is being injected: that state says
// another thread is typing or clicking, nothing about the event at hand, and
// a step that stood aside on it would hide the person's keys and clicks.
//
// A step that measures the time between the person's events (a double tap, a
// hold against a tap, a chord's keys pressed together) measures it by `at`,
// when the event happened, not by the clock at its routing: under load the
// router gets to events late and unevenly. Timers and waits keep the clock.
//
// Dispatch thread, inside a routing pass (the state lock held): a step never
// blocks and never calls into a window; slow work goes to the hook-worker pool.
#pragma once

#include <string_view>

#include "core/clock.h"
#include "keyboard/hook_state.h"
#include "platform/macos/tap/hook_event.h"

namespace quillon::keyboard {

enum class Verdict { Continue, Swallow, Pass };

// An event's time as the steps use it: when it happened, or the clock's now
// for an event without a timestamp (the epoch) or with one ahead of now (made
// on another clock than the one in force).
inline core::SteadyTime event_time_or_now(core::SteadyTime happened) {
  const core::SteadyTime now = core::clock().now();
  return happened == core::SteadyTime{} || happened > now ? now : happened;
}

struct KeyCtx {
  Key key;
  const platform::macos::HookEvent& event;
  HookState& st;
  HookFlags& flags;
  core::SteadyTime at{};  // when the press or release happened (the router fills it)
  core::SteadyTime when() const { return event_time_or_now(at); }
};

struct ButtonCtx {
  platform::macos::Button button;
  HookState& st;
  HookFlags& flags;
  core::SteadyTime at{};
  core::SteadyTime when() const { return event_time_or_now(at); }
};

struct MoveCtx {
  double x, y;
  HookState& st;
  HookFlags& flags;
  core::SteadyTime at{};
  core::SteadyTime when() const { return event_time_or_now(at); }
};

template <typename Ctx>
struct RouteStep {
  std::string_view name;
  Verdict (*run)(Ctx&);
};

// The router's own steps.
Verdict stuck_injection_guard(KeyCtx& c);       // key down
Verdict modifier_bookkeeping_down(KeyCtx& c);   // key down
Verdict key_press_handler(KeyCtx& c);           // key down, last
Verdict modifier_bookkeeping_up(KeyCtx& c);     // key up, last
Verdict any_other_press(ButtonCtx& c);          // button press, last
Verdict release_held(ButtonCtx& c);             // button release (the end of "gesture_buttons")
Verdict store_pointer(MoveCtx& c);              // pointer move ("pointer_position")

}  // namespace quillon::keyboard
