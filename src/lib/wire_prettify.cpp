// The AI clean-up service's wiring: the settings, the sign-in, the pops and
// cue, the warm-up, the "ocr-selection" overlay and the per-monitor prettify
// overlays that its state (prettify/prettify_state.h) acts through.
#include "auth/auth_session.h"
#include "core/thread_group.h"
#include "lib/wiring.h"
#include "platform/host/event.h"
#include "platform/host/event_post.h"
#include "platform/host/event_source.h"
#include "prettify/prettify_catalog.h"
#include "prettify/prettify_state.h"
#include "settings/store/settings_store.h"
#include "shell/app.h"
#include "shell/app_handle.h"
#include "shell/windows.h"
#include "typing_feedback/musical_notes.h"
#include "windows/action_feedback.h"
#include "windows/action_pops.h"
#include "windows/overlay_pool.h"
#include "windows/window_access.h"
#include "windows/windows_parts.h"

namespace quillon::lib {

namespace {

constexpr const char* kSelection = "ocr-selection";
// Option, Shift and Control (virtual key codes).
constexpr uint16_t kModifierKeyUps[] = {58, 56, 59};

shell::App* app_or_null() {
  auto* const* app = shell::global_app_handle().get();
  return app ? *app : nullptr;
}

core::ThreadGroup& prettify_threads() {
  static core::ThreadGroup* group = new core::ThreadGroup("prettify");
  return *group;
}

}  // namespace

void wire_prettify() {
  prettify::PrettifyParts p;
  p.session_verified = auth::session_verified_recently;
  p.settings = [] { return settings::settings_snapshot(); };
  p.app_available = [] { return app_or_null() != nullptr; };
  p.toast = [](prettify::Toast t) {
    windows::action_toast_simple(t == prettify::Toast::NoBox ? windows::ActionFeedbackKind::NoBox
                                                             : windows::ActionFeedbackKind::PrettifyFailed);
  };
  p.dim_pop = [](const std::string& label) {
    shell::App* app = app_or_null();
    if (!app) return;
    windows::ActionFeedbackRequest r;
    r.label = label;
    r.style = "pop";
    r.variant = "dim";
    r.scale = 1.0;
    r.duration_ms = static_cast<uint64_t>(prettify::kDimPopMs.count());
    windows::action_feedback_present(*app, r);
  };
  p.cue = typing_feedback::play_two_note_cue_async;
  p.warmup_spawn = prettify::prettify_warmup_spawn;
  p.highlights_reset = [] {
    auto& family = windows::prettify_overlay_family();
    windows::overlay_emit_per_monitor(family, "prettify-highlights", {{"rects", nlohmann::json::array()}});
    windows::overlay_panels_hide_per_monitor(family);
  };
  p.release_modifiers = [] {
    namespace host = platform::host;
    for (uint16_t vk : kModifierKeyUps) {
      auto source = host::event_source_create(host::EventSourceState::HIDSystem);
      if (!source) continue;
      auto event = host::event_create_keyboard(source, vk, false);
      if (!event) continue;
      (void)host::event_post(host::TapLocation::HID, event);
    }
  };
  p.overlay_ensure_ready = []() -> core::Status {
    shell::App* app = app_or_null();
    if (!app) return core::err("no application");
    auto w = windows::window_ensure_ready(*app, kSelection);
    if (!w) return core::err(w.error());
    return {};
  };
  p.overlay_show = [] {
    if (auto w = shell::window_find(kSelection)) w->show();
  };
  p.overlay_focus = [] {
    if (auto w = shell::window_find(kSelection)) w->set_focus();
  };
  p.overlay_hide = [] {
    if (auto w = shell::window_find(kSelection)) w->hide();
  };
  p.overlay_emit = [](const std::string& event, const nlohmann::ordered_json& payload) {
    if (auto sink = windows::windows_parts().page_events) sink(std::string(kSelection), event, payload);
  };
  p.spawn = [](std::function<void()> fn) { return prettify_threads().spawn(std::move(fn)); };
  prettify::prettify_connect(std::move(p));
}

}  // namespace quillon::lib
