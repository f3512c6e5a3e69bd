#include "ocr/ocr_variable.h"

#include "app/logger.h"
#include "typing_feedback/musical_notes.h"
#include "windows/action_pops.h"

namespace quillon::ocr {

std::optional<std::string> ocr_variable_capture_with(
    const std::function<CaptureOutcome(const std::optional<std::string>& prompt)>& capture,
    const std::optional<std::string>& spec) {
  CaptureOutcome out = capture(spec);
  switch (out.kind) {
    case CaptureOutcomeKind::Text:
      return out.text;
    case CaptureOutcomeKind::Empty:
      app::session_log_line(app::LogLevel::Info, "ocr", "ocr-var: empty result, expanding with an empty value");
      windows::action_feedback(windows::ActionFeedbackKind::NoTextFound);
      return std::string();
    case CaptureOutcomeKind::Cancelled:
    case CaptureOutcomeKind::TimedOut:
      app::session_log_line(app::LogLevel::Info, "ocr", "ocr-var: no capture, expansion aborted");
      return std::nullopt;
    case CaptureOutcomeKind::Failed:
      break;
  }
  app::session_log_line(app::LogLevel::Error, "ocr", "ocr-var: capture failed, expansion aborted: " + out.error);
  typing_feedback::play_two_note_cue_async();
  windows::action_feedback(windows::ActionFeedbackKind::OcrFailed);
  return std::nullopt;
}

std::optional<std::string> ocr_variable_capture(shell::App& app, const std::optional<std::string>& spec) {
  shell::App* a = &app;
  return ocr_variable_capture_with(
      [a](const std::optional<std::string>& prompt) { return ocr_execute_capture(*a, prompt); }, spec);
}

}  // namespace quillon::ocr
