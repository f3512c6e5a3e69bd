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
// Dispatch thread, inside a routing pass (the state lock held): a step never
// blocks and never calls into a window; slow work goes to the hook-worker pool.
#pragma once

#include <string_view>

#include "keyboard/hook_state.h"
#include "platform/macos/tap/hook_event.h"

namespace quillon::keyboard {

enum class Verdict { Continue, Swallow, Pass };

struct KeyCtx {
  Key key;
  const platform::macos::HookEvent& event;
  HookState& st;
  HookFlags& flags;
};

struct ButtonCtx {
  platform::macos::Button button;
  HookState& st;
  HookFlags& flags;
};

struct MoveCtx {
  double x, y;
  HookState& st;
  HookFlags& flags;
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
