// Region to clipboard: the screen-OCR shortcut and the chord command
// "ocr_to_clipboard" let the user draw a box and put the text recognised in
// it on the clipboard, with a sound and an action pop saying how it went. One
// capture at a time: a press while one is in flight is ignored with an INFO
// line. Log lines under "ocr". Any thread; the capture runs on a thread of
// its own.
#pragma once

#include <functional>

#include "core/result.h"
#include "ocr/execute_capture.h"

namespace quillon::shell {
class App;
}

namespace quillon::ocr {

inline constexpr const char* kClipboardPrompt = "Draw a box to OCR \u2192 clipboard  (Esc to cancel)";

// Starts a capture thread unless one is in flight; returns at once.
void ocr_region_to_clipboard(shell::App& app);
// The same with the capture given (tests): `capture` receives the prompt.
void ocr_region_to_clipboard_with(std::function<CaptureOutcome(const std::string& prompt)> capture);
// The thread body: runs the capture and delivers its outcome. Clears the
// in-flight flag when it ends.
void ocr_region_to_clipboard_run(const std::function<CaptureOutcome(const std::string& prompt)>& capture);
bool ocr_region_to_clipboard_in_flight();
// Waits until the capture threads started so far have ended (tests, exit).
void ocr_threads_wait();

}  // namespace quillon::ocr
