// The wiring of the automations. The chain runner: its indicator window at
// the pointer, the "chain-status" event, the tones, the pasteboard, the
// pasted text, the screen-text wait and its click, and the stores its steps
// look in. Quick launch: its indicator, "quicklaunch-status", the tones, the
// action-feedback pop and the login player. Autorun: its status event, the
// tones and the profile look-ups. A workspace step looks in this device's
// workspace profiles (`chain_workspace_exists`).
#include "autologin_player/autologin_player.h"
#include "autorun/autorun_runner.h"
#include "chains/chain_runner.h"
#include "chains/chain_runner_state.h"
#include "core/clock.h"
#include "cursor_follower/cursor_follower.h"
#include "focus/focus_enforcement.h"
#include "keyboard/modal_mode.h"
#include "lib/wiring.h"
#include "monitor/storage.h"
#include "ocr_match/ocr_match.h"
#include "platform/macos/pasteboard/clipboard_text.h"
#include "platform/macos/pasteboard/clipboard_write.h"
#include "platform/macos/pasteboard/pasteboard_access.h"
#include "platform/macos/pointer/mouse_clicks.h"
#include "quicklaunch/quicklaunch_open.h"
#include "quicklaunch/quicklaunch_store.h"
#include "windows/action_feedback.h"
#include "shell/app.h"
#include "shell/app_handle.h"
#include "shell/ipc_events.h"
#include "typing_feedback/musical_notes.h"
#include "windows/window_access.h"
#include "workspace/store.h"

namespace quillon::lib {

namespace {

shell::App* app_handle() {
  shell::App* const* app = shell::global_app_handle().get();
  return app ? *app : nullptr;
}

core::Status chain_indicator_show() {
  const auto requested = core::clock().now();
  shell::App* app = app_handle();
  if (!app) return core::err("app handle not ready");
  const bool cold = cursor_follower::webview_window_missing(chains::kChainIndicatorLabel);
  auto w = windows::window_get_or_create_settled(*app, chains::kChainIndicatorLabel);
  if (!w) return core::err(w.error());
  cursor_follower::cursor_follower_track(chains::kChainIndicatorLabel, 10, 51, 33, 20, false);
  (*w)->show();
  (*w)->set_always_on_top(true);
  (*w)->set_ignore_cursor_events(true);
  cursor_follower::log_indicator_shown(chains::kChainIndicatorLabel, cold, requested);
  return {};
}

void chain_indicator_hide() {
  cursor_follower::cursor_follower_untrack(chains::kChainIndicatorLabel);
  if (auto w = shell::window_find(chains::kChainIndicatorLabel)) w->hide();
}

constexpr const char* kQuickLaunchIndicator = "quicklaunch-indicator";

core::Status quicklaunch_indicator_show() {
  const auto requested = core::clock().now();
  shell::App* app = app_handle();
  if (!app) return core::err("app handle not ready");
  const bool cold = cursor_follower::webview_window_missing(kQuickLaunchIndicator);
  auto w = windows::window_get_or_create(*app, kQuickLaunchIndicator);
  if (!w) return core::err(w.error());
  cursor_follower::cursor_follower_track(kQuickLaunchIndicator, 10, 32, 16, 15, false);
  (*w)->show();
  (*w)->set_always_on_top(true);
  (*w)->set_ignore_cursor_events(true);
  cursor_follower::log_indicator_shown(kQuickLaunchIndicator, cold, requested);
  return {};
}

void quicklaunch_indicator_hide() {
  cursor_follower::cursor_follower_untrack(kQuickLaunchIndicator);
  if (auto w = shell::window_find(kQuickLaunchIndicator)) w->hide();
}

}  // namespace

// A profile of this device with that id; a store that cannot be read answers
// its error, which the step reports.
core::Result<bool> chain_workspace_exists(const std::string& id) {
  auto found = workspace::workspace_store_find(id);
  if (!found) return core::err(found.error());
  return found->has_value();
}

bool chain_command_layer_active() {
  return keyboard::modal_mode_active("madness") || keyboard::modal_mode_active("highlight") ||
         keyboard::modal_mode_active("power_user");
}

void wire_chains() {
  chains::ChainParts p;
  p.command_layer_active = chain_command_layer_active;
  p.indicator_show = chain_indicator_show;
  p.indicator_hide = chain_indicator_hide;
  p.emit_status = [](const nlohmann::ordered_json& payload) { shell::emit_ordered("chain-status", payload); };
  p.notes_play = typing_feedback::musical_notes_play;
  p.pasteboard_keep = []() -> std::optional<std::function<void()>> {
    auto kept = platform::macos::pasteboard_read_items();
    return [kept] { (void)platform::macos::clipboard_write_data(kept); };
  };
  p.clipboard_set_text = platform::macos::clipboard_set_text;
  p.paste_text = [](std::string_view text, bool secret) {
    return autologin::autologin_step_paste_text(text, secret, "type_text", 0, 1) ==
           autologin::AutoLoginOutcome::Completed;
  };
  p.ocr_wait = [](std::string_view query, uint64_t timeout_ms, uint32_t occurrence, bool exact,
                  uint64_t generation) -> core::Result<chains::ScreenMatch> {
    auto found = ocr_match::ocr_wait_for_text(
        query, timeout_ms, occurrence, exact ? ocr_match::MatchMode::Exact : ocr_match::MatchMode::Contains,
        generation);
    if (!found) return core::err(found.error());
    return chains::ScreenMatch{double(found->x), double(found->y), double(found->w), double(found->h)};
  };
  p.pointer_click = [](double x, double y, const std::string& kind) {
    if (kind == "double") (void)platform::macos::mouse_double_click_at(x, y);
    else (void)platform::macos::mouse_click_at(kind == "left" ? 0 : kind == "right" ? 1 : 2, x, y);
  };
  p.quicklaunch_exists = [](const std::string& id) -> core::Result<bool> {
    return quicklaunch::quicklaunch_store_find(id).has_value();
  };
  p.workspace_exists = chain_workspace_exists;
  p.monitor_profile_exists = [](const std::string& id) -> core::Result<bool> {
    return monitor::monitor_profiles_find(id).has_value();
  };
  p.focus_profile_activate = [](const std::string& id) {
    return focus::focus_start_enforcement(app_handle(), id, std::nullopt);
  };
  chains::chains_connect(std::move(p));
}

void wire_quicklaunch() {
  quicklaunch::QuickLaunchParts p;
  p.app_available = [] { return app_handle() != nullptr; };
  p.indicator_show = quicklaunch_indicator_show;
  p.indicator_hide = quicklaunch_indicator_hide;
  p.emit_status = [](const nlohmann::ordered_json& payload) { shell::emit_ordered("quicklaunch-status", payload); };
  p.notes_play = typing_feedback::musical_notes_play;
  p.feedback_pop = [](const std::string& text) {
    if (shell::App* app = app_handle()) {
      windows::ActionFeedbackRequest r;
      r.label = text;
      windows::action_feedback_present(*app, r);
    }
  };
  p.autologin_play = [](const std::vector<autologin::AutoLoginStep>& steps) {
    auto r = autologin::autologin_play_sequence(steps, {});
    return std::string(autologin::autologin_outcome_name(r.outcome));
  };
  quicklaunch::quicklaunch_connect(std::move(p));
}

void wire_autorun() {
  autorun::AutorunParts p;
  p.emit_status = [](const nlohmann::ordered_json& payload) { shell::emit_ordered("autorun-status", payload); };
  p.notes_play = typing_feedback::musical_notes_play;
  p.monitor_profile_exists = [](const std::string& id) -> core::Result<bool> {
    return monitor::monitor_profiles_find(id).has_value();
  };
  p.workspace_exists = chain_workspace_exists;
  autorun::autorun_connect(std::move(p));
}

}  // namespace quillon::lib
