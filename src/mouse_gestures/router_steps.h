// The router's gesture steps: a middle or right press, both buttons
// together, or the trigger key starts a capture (per
// `mouseGesturesTriggerMode`, outside excluded applications and the
// program's own), the trigger's release finishes it, pointer movement adds
// to its path, and a key during a capture aborts it (Escape is swallowed).
// The keys of a chord capture that are still down when it ends stay
// swallowed while they repeat. A replayed click passes these steps once.
// Dispatch thread.
#pragma once

#include <vector>

#include "keyboard/route_steps.h"

namespace quillon::mouse_gestures {

keyboard::Verdict gesture_held_keys_down(keyboard::KeyCtx& c);    // key down, "gesture_held_keys"
keyboard::Verdict gesture_key_down(keyboard::KeyCtx& c);          // key down, "gesture_capture"
keyboard::Verdict gesture_key_trigger(keyboard::KeyCtx& c);       // key down, "gesture_key_trigger"
keyboard::Verdict gesture_held_keys_up(keyboard::KeyCtx& c);      // key up, "gesture_held_keys_release"
keyboard::Verdict gesture_chord_release(keyboard::KeyCtx& c);     // key up, "gesture_chord_release"
keyboard::Verdict gesture_key_release(keyboard::KeyCtx& c);       // key up, "gesture_key_release"
keyboard::Verdict gesture_button_press(keyboard::ButtonCtx& c);   // button press, "mouse_gestures"
keyboard::Verdict gesture_button_release(keyboard::ButtonCtx& c); // button release, "gesture_release"
keyboard::Verdict gesture_buttons_release(keyboard::ButtonCtx& c);// button release, "gesture_buttons"
keyboard::Verdict gesture_pointer_move(keyboard::MoveCtx& c);     // pointer move, "gesture_trail"

// A gesture chord fired with these keys down: starts a Chord capture at the
// pointer when the gestures' gates allow it. Dispatch or chord timer thread.
void gesture_chord_start(std::vector<platform::macos::Key> pressed);

// The input watchdog's gesture pass.
void gesture_watchdog_pass();
// The reset paths' tear-down.
void gesture_force_abort();

}  // namespace quillon::mouse_gestures
