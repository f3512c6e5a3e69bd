// The capture of a box for the AI clean-up service: the "ocr-selection"
// overlay in click mode (the Spellbook's "Run on a region…") or hold mode
// (the Text-Editor shortcut held), the hand-over of the box drawn in hold
// mode, the capture commands the overlay page calls, and the run on a drawn
// box, which on this platform cannot read the screen: it logs the box and
// the ticked actions and ends with "✗ Prettify failed".
//
// Window work never runs on the caller's thread: the commands answer at once
// and leave the overlay and the run to short-lived threads (the parts'
// spawn). The hold steps run on the dispatch thread (press, release) and on
// short-lived threads (the 250 ms check, the finish), which hold the state's
// hold lock while they claim, show or hand over.
#pragma once

#include <cstdint>

#include "prettify/prettify_state.h"

namespace quillon::prettify {

inline constexpr auto kTapHoldMs = std::chrono::milliseconds(250);
inline constexpr auto kHoldAckWait = std::chrono::milliseconds(400);
inline constexpr auto kHoldAckPoll = std::chrono::milliseconds(10);
inline constexpr auto kRunAfterHold = std::chrono::milliseconds(120);

// Shows the overlay in hold or click mode; false (after the ERROR line, the
// reset and the failure toast) when its window cannot be made ready.
bool capture_overlay_show(PrettifyState& st, bool hold);
// The run on a drawn box (blocks only for the toast's hand-off).
void region_capture(PrettifyState& st, const CaptureRect& box);

// The commands' bodies.
void trigger_capture(PrettifyState& st);
void add_region(PrettifyState& st, const CaptureRect& box);
void capture_cancel(PrettifyState& st);
bool capture_hold(PrettifyState& st);
void hold_rect(PrettifyState& st, const CaptureRect& box);

// The shortcut (key down): when the feature is on, no tap is in progress and
// an action is ticked, numbers a new tap, notes the key and the time, starts
// the warm-up when consistency is ticked and the 250 ms check. The caller
// swallows the key either way.
void shortcut_press(PrettifyState& st, platform::macos::Key key);
// The 250 ms check of tap n (its own thread): a tap still pending becomes a
// hold, which claims the capture and shows the overlay in hold mode.
void hold_begin_check(PrettifyState& st, uint64_t n);
// The key released (true) or the hold cancelled (false): hands the box over
// (its own thread; waits up to 400 ms for the page's confirmation).
void hold_finish(PrettifyState& st, bool released);
// A release within 250 ms of the press.
void tap(PrettifyState& st);
// The router's key-up: the tapped key released ends its tap or hold (true:
// the release is swallowed).
bool shortcut_release(PrettifyState& st, platform::macos::Key key);
// The router's key-down: an auto-repeat of the tapped key (true: swallowed).
bool shortcut_repeat(PrettifyState& st, platform::macos::Key key);
// Both Shift keys: a hold in progress is cancelled.
void emergency_release(PrettifyState& st);

}  // namespace quillon::prettify
