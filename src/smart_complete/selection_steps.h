// The router's steps for selecting text with the mouse:
//   empowered_mouse (button press)        a Command+click runs the button's
//       selection mode (or, both buttons together, the dual action), see
//       selection_modes.h; the press of a left click passes to the
//       application, other presses are swallowed with their releases.
//   swallowed_press_releases (release)    the release of such a swallowed press.
//   drag_and_word_select (release)        a left drag, or a double click, in
//       another application opens SmartComplete on the selection (Didivovuv).
// Dispatch thread, inside a routing pass: the steps only read settings and
// post jobs.
#pragma once

#include <chrono>

#include "keyboard/route_steps.h"

namespace quillon::smart_complete {

inline constexpr double kClickSlop = 10.0;  // pixels
inline constexpr std::chrono::milliseconds kDragMinHold{100};
inline constexpr std::chrono::milliseconds kDoubleClickWindow{500};
inline constexpr std::chrono::milliseconds kAfterRunQuiet{300};

keyboard::Verdict empowered_mouse_step(keyboard::ButtonCtx& c);
keyboard::Verdict swallowed_press_releases_step(keyboard::ButtonCtx& c);
keyboard::Verdict drag_and_word_select_step(keyboard::ButtonCtx& c);

// Whether a selection job is posting its keys (a Control press is then
// withheld from applications).
bool selection_job_running();
// The reset of transient input and the emergency release: the pending
// single press and its deferred job are dropped and no selection counts as
// running any more.
void selection_state_reset();

}  // namespace quillon::smart_complete
