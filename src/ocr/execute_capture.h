// The waiting side of the interactive region capture: shows the full-screen
// "ocr-selection" overlay with a prompt, waits up to 60 seconds for the
// overlay's capture command to hand over a result (capture_slot.h), and turns
// it into an outcome. Callers are region to clipboard and the "{{ocr}}"
// snippet variable. Blocks the calling thread (a worker, never the main
// thread). Log lines go to the session log under "ocr".
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/result.h"
#include "ocr/ocr_types.h"

namespace quillon::shell {
class App;
}

namespace quillon::ocr {

inline constexpr std::chrono::seconds kCaptureWait{60};
inline constexpr std::chrono::milliseconds kCapturePoll{100};
inline constexpr std::chrono::milliseconds kAfterShow{100};
inline constexpr std::chrono::milliseconds kAfterFocus{50};
inline constexpr const char* kOverlayLabel = "ocr-selection";
inline constexpr const char* kConfigEvent = "ocr-selection-config";

enum class CaptureOutcomeKind { Text, Empty, Cancelled, TimedOut, Failed };

struct CaptureOutcome {
  CaptureOutcomeKind kind = CaptureOutcomeKind::Failed;
  std::string text;   // Text: the recognised text, untrimmed
  std::string error;  // Failed: what went wrong
};

// The overlay window as the capture uses it; tests hand their own.
struct CaptureOverlay {
  // Creates the window when needed and waits for its "window-ready".
  std::function<core::Status()> ensure_ready;
  std::function<void()> show;
  std::function<void()> focus;
  std::function<void()> hide;
  // Sends "ocr-selection-config" {prompt} to the window.
  std::function<core::Status(const std::optional<std::string>& prompt)> emit_config;
};

// The waiter's view of the hand-over (capture_slot.h); tests hand their own
// to stage a result written between the waiter's two looks.
struct CaptureSlotView {
  std::function<std::optional<OcrResult>()> take;
  std::function<bool()> waiting;
  std::function<bool()> cancelled;
  std::function<void()> disarm;  // clears the waiting flag at the deadline
};
CaptureSlotView capture_slot_view();

enum class WaitEnd { Result, Cancelled, Timeout };
struct CaptureWait {
  WaitEnd end = WaitEnd::Timeout;
  std::optional<OcrResult> result;
};
// Polls every 100 ms until a result, a cancel or the 60-second deadline.
CaptureWait ocr_capture_wait(const CaptureSlotView& slot);

// The "ocr-selection" window of the application shell.
CaptureOverlay ocr_selection_overlay(shell::App& app);

CaptureOutcome ocr_execute_capture(const CaptureOverlay& overlay, const std::optional<std::string>& prompt);
CaptureOutcome ocr_execute_capture(shell::App& app, const std::optional<std::string>& prompt);

}  // namespace quillon::ocr
