// The hand-over between the region capture command (which writes the result
// of a drawn box) and the capture that waits for it: one slot holding at most
// one result behind its own lock, the waiting flag (set while a capture
// waits), the cancel flag (set by Esc on the overlay), and the capture-overlay
// flag (set while any feature has the "ocr-selection" overlay up; the keyboard
// hook reads it). All process-wide, created on first use; any thread. The
// flags are swapped atomically, never read and then written.
#pragma once

#include <atomic>
#include <optional>

#include "ocr/ocr_types.h"

namespace quillon::ocr {

// Sets the waiting flag; arming (true) also empties the slot and clears the
// cancel flag, so a result or an Esc left over from an earlier capture has no
// effect.
void ocr_capture_arm(bool waiting);
// The command `ocr_capture_cancel`: sets the cancel flag, then clears the
// waiting flag.
void ocr_capture_cancel();
// The hand-over: replaces the slot's content with the result under the lock,
// then clears the waiting flag. Done after every capture, waited for or not.
void ocr_capture_hand_over(const OcrResult& result);
// Takes the slot's content (leaving it empty).
std::optional<OcrResult> ocr_capture_slot_take();

bool ocr_capture_waiting();
bool ocr_capture_cancelled();
// Set for the whole of a capture by any user of the "ocr-selection" overlay.
std::atomic<bool>& capture_overlay_flag();

// The command `ocr_models_available`: no downloadable models here.
bool ocr_models_available();

}  // namespace quillon::ocr
