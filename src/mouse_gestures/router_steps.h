// The router's gesture steps: a middle or right press, or the trigger key,
// starts a capture (per `mouseGesturesTriggerMode`, outside excluded
// applications and the program's own), the trigger's release finishes it, pointer movement adds
// to its path, and a key during a capture aborts it (Escape is swallowed).
// A replayed click passes these steps once. Dispatch thread.
#pragma once

#include "keyboard/route_steps.h"

namespace quillon::mouse_gestures {

keyboard::Verdict gesture_key_down(keyboard::KeyCtx& c);          // key down, "gesture_capture"
keyboard::Verdict gesture_key_trigger(keyboard::KeyCtx& c);       // key down, "gesture_key_trigger"
keyboard::Verdict gesture_key_release(keyboard::KeyCtx& c);       // key up, "gesture_key_release"
keyboard::Verdict gesture_button_press(keyboard::ButtonCtx& c);   // button press, "mouse_gestures"
keyboard::Verdict gesture_button_release(keyboard::ButtonCtx& c); // button release, "gesture_release"
keyboard::Verdict gesture_pointer_move(keyboard::MoveCtx& c);     // pointer move, "gesture_trail"

// The input watchdog's gesture pass.
void gesture_watchdog_pass();
// The reset paths' tear-down.
void gesture_force_abort();

}  // namespace quillon::mouse_gestures
