#include "ocr/execute_capture.h"

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "core/clock.h"
#include "ocr/capture_slot.h"
#include "shell/windows.h"
#include "windows/window_access.h"
#include "windows/windows_parts.h"

namespace quillon::ocr {

namespace {

constexpr const char* kTarget = "ocr";

void log(app::LogLevel level, std::string_view text) { app::session_log_line(level, kTarget, text); }

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }

}  // namespace

CaptureSlotView capture_slot_view() {
  CaptureSlotView v;
  v.take = ocr_capture_slot_take;
  v.waiting = ocr_capture_waiting;
  v.cancelled = ocr_capture_cancelled;
  v.disarm = [] { ocr_capture_arm(false); };
  return v;
}

CaptureWait ocr_capture_wait(const CaptureSlotView& slot) {
  auto& clock = core::clock();
  const auto start = clock.now();
  CaptureWait w;
  for (;;) {
    if (clock.now() - start >= kCaptureWait) {
      slot.disarm();
      w.end = WaitEnd::Timeout;
      return w;
    }
    if ((w.result = slot.take())) {
      w.end = WaitEnd::Result;
      return w;
    }
    if (!slot.waiting()) {
      // The capture command writes the slot before it clears the flag: a
      // result written between the two looks is taken here, not reported as
      // a timeout.
      if ((w.result = slot.take())) {
        w.end = WaitEnd::Result;
      } else {
        w.end = slot.cancelled() ? WaitEnd::Cancelled : WaitEnd::Timeout;
      }
      return w;
    }
    clock.sleep_for(kCapturePoll);
  }
}

CaptureOverlay ocr_selection_overlay(shell::App& app) {
  CaptureOverlay o;
  shell::App* a = &app;
  o.ensure_ready = [a]() -> core::Status {
    auto w = windows::window_ensure_ready(*a, kOverlayLabel);
    if (!w) return core::err(w.error());
    return {};
  };
  o.show = [] {
    if (auto w = shell::window_find(kOverlayLabel)) w->show();
  };
  o.focus = [] {
    if (auto w = shell::window_find(kOverlayLabel)) w->set_focus();
  };
  o.hide = [] {
    if (auto w = shell::window_find(kOverlayLabel)) w->hide();
  };
  o.emit_config = [](const std::optional<std::string>& prompt) -> core::Status {
    auto sink = windows::windows_parts().page_events;
    if (!sink) return core::err("no page channel");
    sink(std::string(kOverlayLabel), kConfigEvent,
         nlohmann::json{{"prompt", prompt ? nlohmann::json(*prompt) : nlohmann::json(nullptr)}});
    return {};
  };
  return o;
}

CaptureOutcome ocr_execute_capture(shell::App& app, const std::optional<std::string>& prompt) {
  return ocr_execute_capture(ocr_selection_overlay(app), prompt);
}

CaptureOutcome ocr_execute_capture(const CaptureOverlay& overlay, const std::optional<std::string>& prompt) {
  log(app::LogLevel::Info, "execute_capture called");
  if (auto ready = overlay.ensure_ready(); !ready) return {CaptureOutcomeKind::Failed, "", ready.error()};
  log(app::LogLevel::Debug, "Got selection window");

  capture_overlay_flag().store(true);
  auto& clock = core::clock();
  overlay.show();
  log(app::LogLevel::Debug, "Window shown");
  clock.sleep_for(kAfterShow);
  overlay.focus();
  log(app::LogLevel::Debug, "Focus set");
  clock.sleep_for(kAfterFocus);
  auto emitted = overlay.emit_config(prompt);
  log(app::LogLevel::Debug, std::string("Config emitted: ") + (emitted ? "ok" : "error: " + emitted.error()));
  log(app::LogLevel::Debug, "Waiting for result...");

  ocr_capture_arm(true);
  CaptureWait waited = ocr_capture_wait(capture_slot_view());
  const WaitEnd end = waited.end;
  std::optional<OcrResult>& result = waited.result;

  log(app::LogLevel::Debug, std::string("wait done: ") +
                                (end == WaitEnd::Result ? "result" : end == WaitEnd::Cancelled ? "cancelled" : "timeout"));
  log(app::LogLevel::Debug, "Hiding window from backend...");
  overlay.hide();

  CaptureOutcome out;
  if (end == WaitEnd::Cancelled) {
    log(app::LogLevel::Info, "capture cancelled by user (Esc)");
    out.kind = CaptureOutcomeKind::Cancelled;
  } else if (end == WaitEnd::Timeout) {
    log(app::LogLevel::Warn, "capture timed out with no selection (60s)");
    out.kind = CaptureOutcomeKind::TimedOut;
  } else {
    const OcrResult& r = *result;
    log(app::LogLevel::Info, "result success=" + std::string(r.success ? "true" : "false") +
                                 " text_len=" + std::to_string(r.text ? r.text->size() : 0) +
                                 " error=" + r.error.value_or("none"));
    if (r.success) {
      if (r.text && !blank(*r.text)) {
        out.kind = CaptureOutcomeKind::Text;
        out.text = *r.text;
      } else {
        out.kind = CaptureOutcomeKind::Empty;
      }
    } else {
      out.kind = CaptureOutcomeKind::Failed;
      out.error = r.error.value_or("OCR failed");
      log(app::LogLevel::Error, "OCR failed: " + out.error);
    }
  }
  capture_overlay_flag().store(false);
  return out;
}

}  // namespace quillon::ocr
