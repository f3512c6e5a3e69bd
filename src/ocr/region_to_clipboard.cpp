#include "ocr/region_to_clipboard.h"

#include <atomic>

#include "app/logger.h"
#include "ocr/ocr_threads.h"
#include "typing_feedback/musical_notes.h"
#include "platform/macos/pasteboard/clipboard_text.h"
#include "platform/macos/textacq/text_acquisition.h"
#include "windows/action_pops.h"

namespace quillon::ocr {

namespace {

constexpr const char* kTarget = "ocr";
constexpr const char* kSuccessNotes = "ceg";

std::atomic<bool>& in_flight() {
  static std::atomic<bool> f{false};
  return f;
}

void log(app::LogLevel level, const std::string& text) { app::session_log_line(level, kTarget, text); }

void failure_feedback() {
  typing_feedback::play_two_note_cue_async();
  windows::action_toast_simple(windows::ActionFeedbackKind::OcrFailed);
}

}  // namespace

void ocr_region_to_clipboard_run(const std::function<CaptureOutcome(const std::string& prompt)>& capture) {
  struct Release {
    ~Release() { in_flight().store(false); }
  } release;
  CaptureOutcome outcome = capture(kClipboardPrompt);
  switch (outcome.kind) {
    case CaptureOutcomeKind::Text: {
      core::Status written;
      {
        auto lock = platform::macos::textacq_lock();
        written = platform::macos::clipboard_set_text(outcome.text);
      }
      if (written) {
        log(app::LogLevel::Info, "region_to_clipboard: copied " + std::to_string(outcome.text.size()) + " chars");
        typing_feedback::musical_notes_play(kSuccessNotes);
        windows::action_toast_simple(windows::ActionFeedbackKind::OcrCopied);
      } else {
        log(app::LogLevel::Error, "region_to_clipboard: clipboard write failed: " + written.error());
        failure_feedback();
      }
      break;
    }
    case CaptureOutcomeKind::Empty:
      log(app::LogLevel::Info, "region_to_clipboard: empty OCR result, nothing copied");
      windows::action_toast_simple(windows::ActionFeedbackKind::NoTextFound);
      break;
    case CaptureOutcomeKind::Cancelled:
    case CaptureOutcomeKind::TimedOut:
      break;
    case CaptureOutcomeKind::Failed:
      log(app::LogLevel::Error, "region_to_clipboard: capture failed: " + outcome.error);
      failure_feedback();
      break;
  }
}

void ocr_region_to_clipboard_with(std::function<CaptureOutcome(const std::string& prompt)> capture) {
  bool expected = false;
  if (!in_flight().compare_exchange_strong(expected, true)) {
    log(app::LogLevel::Info, "region_to_clipboard: capture already in flight, ignoring");
    return;
  }
  auto started = ocr_threads().spawn([capture = std::move(capture)] { ocr_region_to_clipboard_run(capture); });
  if (!started) {
    in_flight().store(false);
    log(app::LogLevel::Error, "region_to_clipboard: capture thread failed to start: " + started.error());
  }
}

void ocr_region_to_clipboard(shell::App& app) {
  shell::App* a = &app;
  ocr_region_to_clipboard_with([a](const std::string& prompt) { return ocr_execute_capture(*a, prompt); });
}

bool ocr_region_to_clipboard_in_flight() { return in_flight().load(); }

void ocr_threads_wait() { ocr_threads().wait_idle(); }

}  // namespace quillon::ocr
