#include "windows/action_pops.h"

#include <array>
#include <string>

#include "app/logger.h"
#include "shell/app_handle.h"
#include "windows/settings_access.h"
#include "windows/windows_threads.h"

namespace quillon::windows {

namespace {

using S = settings::Settings;

constexpr std::array<ActionPopEntry, kActionFeedbackKinds> kCatalogue = {{
    {"Copied!", "ok", &S::actionPopsCopy},
    {"Cut!", "ok", &S::actionPopsCut},
    {"Deleted!", "ok", &S::actionPopsCut},
    {"Swapped!", "ok", &S::actionPopsDidivovuv},
    {"Prettified!", "ok", &S::actionPopsPrettify},
    {"No changes", "dim", &S::actionPopsPrettify},
    {"UPPER", "ok", &S::actionPopsCase},
    {"lower", "ok", &S::actionPopsCase},
    {"First", "ok", &S::actionPopsCase},
    {"\u2717 Copy failed", "fail", &S::actionPopsCopy},
    {"\u2717 Cut failed", "fail", &S::actionPopsCut},
    {"\u2717 Delete failed", "fail", &S::actionPopsCut},
    {"\u2717 Swap failed", "fail", &S::actionPopsDidivovuv},
    {"\u2717 Prettify failed", "fail", &S::actionPopsPrettify},
    {"\u2717 No selection", "fail", &S::actionPopsCase},
    {"\u2717 Case failed", "fail", &S::actionPopsCase},
    {"OCR copied!", "ok", &S::actionPopsOcr},
    {"No text found", "dim", &S::actionPopsOcr},
    {"\u2717 OCR failed", "fail", &S::actionPopsOcr},
    {"Empowering\u2026", "dim", &S::actionPopsOcr},
    {"Added to HS!", "ok", &S::actionPopsDidivovuv},
    {"Already there", "dim", &S::actionPopsDidivovuv},
    {"\u2717 HS add failed", "fail", &S::actionPopsDidivovuv},
    {"\u2717 Not on line", "fail", &S::actionPopsCut},
    {"At line edge", "dim", &S::actionPopsCut},
    {"\u2717 Anchor not found", "fail", nullptr},
    {"\u2717 No rewind point", "fail", &S::actionPopsCut},
    {"Checking consistency\u2026", "dim", &S::actionPopsPrettify},
    {"No box \u2014 hold to draw", "dim", &S::actionPopsPrettify},
    {"Box doesn't fit \u2014 hold to redraw", "dim", &S::actionPopsPrettify},
    {"2+ apps \u2014 point at one", "dim", &S::actionPopsPrettify},
    {"Which window? \u2014 hold to redraw", "dim", &S::actionPopsPrettify},
    {"\u2717 Paste hijacked", "fail", nullptr},
    {"\u2717 App window not found", "fail", nullptr},
    {"\u2717 Login interrupted", "fail", nullptr},
    {"Login typing \u2014 keys ignored", "dim", nullptr},
    {"Login stopped", "dim", nullptr},
}};

}  // namespace

const ActionPopEntry& action_pop_entry(ActionFeedbackKind kind) { return kCatalogue[static_cast<size_t>(kind)]; }

std::optional<ActionFeedbackRequest> action_pop_request(ActionFeedbackKind kind, uint8_t tag,
                                                        const settings::Settings& s) {
  const ActionPopEntry& e = action_pop_entry(kind);
  const bool failure = e.style == "fail";
  if (!s.actionPopsEnabled) return std::nullopt;
  if (e.gate && !(s.*e.gate)) return std::nullopt;
  if (failure && !s.actionPopsFailures) return std::nullopt;
  ActionFeedbackRequest r;
  r.label = std::string(e.label);
  r.style = std::string(e.style);
  r.duration_ms = failure ? kFeedbackFailDurationMs : kFeedbackDurationMs;
  r.tag = tag;
  return r;
}

void action_feedback_pop(ActionFeedbackKind kind, uint8_t tag) {
  shell::App* const* app = shell::global_app_handle().get();
  if (!app || !*app) return;
  auto s = windows_settings_snapshot();
  if (!s) return;
  auto req = action_pop_request(kind, tag, *s);
  if (!req) return;
  shell::App* a = *app;
  auto started = windows_threads().spawn([a, r = std::move(*req)] { action_feedback_present(*a, r); });
  if (!started)
    app::session_log_line(app::LogLevel::Warn, "feedback", "pop thread failed to start: " + started.error());
}

void action_feedback(ActionFeedbackKind kind) { action_feedback_pop(kind, 0); }

void action_toast_simple(ActionFeedbackKind kind) { action_feedback_pop(kind, 1); }

}  // namespace quillon::windows
