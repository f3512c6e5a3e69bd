// How the keyboard hook drives the throttle: its trigger key (held: the
// throttle is on) and the dual click (left and right held together: on until
// both are released), each leaving the throttle on while the other holds it.
// The router's steps live here and join its chains through the wiring; the
// dual press is the router's own last button step, which asks here.
// Dispatch thread (the steps) and any thread (the reset).
#pragma once

#include <atomic>
#include <cstdint>

#include "keyboard/route_steps.h"

namespace quillon::mouse_throttle {

// The hook's side of the throttle: the trigger key is held, and which press
// completed the dual click that latched it (0 none, 1 left, 2 right).
struct ThrottleTrigger {
  std::atomic<bool> key_active{false};
  std::atomic<uint8_t> dual_latch{0};
};
ThrottleTrigger& throttle_trigger();

// Key down ("mouse_throttle_trigger"): the trigger key starts the throttle
// once per hold and is swallowed.
keyboard::Verdict mouse_throttle_trigger_down(keyboard::KeyCtx& c);
// Key up ("mouse_throttle_trigger"): its release ends the key's hold and,
// unless a dual click holds the throttle, the throttle; swallowed.
keyboard::Verdict mouse_throttle_trigger_up(keyboard::KeyCtx& c);
// Button release ("throttle_dual_latch"): the last release of a latching
// dual click ends the latch; the releases that belong to it are swallowed.
keyboard::Verdict throttle_dual_latch_release(keyboard::ButtonCtx& c);
// The dual press (both buttons held, `button` pressed last): with the
// throttle enabled and no latch, latches it and starts the throttle; true
// when the press is to be swallowed.
bool mouse_throttle_dual_press(platform::macos::Button button);
// The reset of all transient input: the key's hold and the latch end, the
// speed is put back.
void mouse_throttle_trigger_reset();

}  // namespace quillon::mouse_throttle
