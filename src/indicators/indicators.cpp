#include "indicators/indicators.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "app/logger.h"
#include "core/clock.h"
#include "cursor_follower/cursor_follower.h"
#include "keyboard/input_reactions.h"
#include "keyboard/modal_context.h"
#include "platform/macos/panels/overlay_panels.h"
#include "platform/macos/tap/caps_lock.h"
#include "platform/macos/tap/tap_state.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "keyboard/hook_worker_pool.h"
#include "settings/store/settings_store.h"
#include "shell/ipc_events.h"
#include "shell/windows.h"
#include "windows/window_access.h"

namespace quillon::indicators {

// The keyboard's vocabulary: keys, router steps, the hook's state and jobs.
using namespace keyboard;

namespace {

namespace mac = platform::macos;

struct Indicator {
  Indicator(const char* l, std::array<int, 5> f) : label(l), follower(f) {}
  const char* label;
  std::array<int, 5> follower;
  std::mutex mu;
  bool shown = false;
};

Indicator& newline_cell() {
  static auto* i = new Indicator("newline-indicator", {10, 14, 12, 5, 0});
  return *i;
}
Indicator& capslock_cell() {
  static auto* i = new Indicator("capslock-indicator", {10, 14, 13, 0, 0});
  return *i;
}

shell::App* app_handle() {
  auto* h = mac::hook_app_handle().get();
  return h ? *h : nullptr;
}

void indicator_apply(Indicator& ind, bool wanted) {
  shell::App* app = app_handle();
  if (!app) return;
  std::lock_guard lk(ind.mu);
  if (wanted == ind.shown) return;
  if (wanted) {
    auto start = core::clock().now();
    const bool cold = cursor_follower::webview_window_missing(ind.label);
    auto w = windows::window_get_or_create(*app, ind.label);
    if (!w.ok()) {
      app::session_log_line(app::LogLevel::Warn, ind.label, "window unavailable: " + w.error());
      ind.shown = false;
      return;
    }
    ind.shown = true;
    const auto& f = ind.follower;
    cursor_follower::cursor_follower_track(ind.label, f[0], f[1], f[2], f[3], f[4] != 0);
    mac::overlay_panel_show(mac::PanelTarget{w.value()->label(), w.value()->native()});
    cursor_follower::log_indicator_shown(ind.label, cold, start);
  } else {
    ind.shown = false;
    cursor_follower::cursor_follower_untrack(ind.label);
    if (auto w = shell::window_find(ind.label)) mac::overlay_panel_hide(mac::PanelTarget{w->label(), w->native()});
  }
}

}  // namespace

void newline_indicator_refresh() {
  auto snap = settings::settings_snapshot();
  bool wanted = snap.ok() && snap.value()->newlineOnTrigger;
  indicator_apply(newline_cell(), wanted);
}

void capslock_indicator_show() { indicator_apply(capslock_cell(), mac::caps_lock_live_state()); }

void newline_indicator_job() { newline_indicator_refresh(); }

Verdict rest_rule(MoveCtx& c) {
  auto now = core::clock().now();
  if (c.st.last_move_at && now - *c.st.last_move_at < kRestAfter) return Verdict::Continue;
  c.st.last_move_at = now;
  hook_worker_post(capslock_indicator_job);
  hook_worker_post(newline_indicator_job);
  // A rest is the time to mend what a missed release left behind: the bar
  // is brought in line with what is held, and a mode hold whose mode never
  // came up (it would keep swallowing keys) lets go.
  const auto& reactions = input_reactions();
  if (reactions.modifiers_changed) reactions.modifiers_changed(c.st);
  if (!highlight_active() && !madness_active() && !power_user_active()) input_reactions_run(reactions.idle_holds);
  return Verdict::Continue;
}
void capslock_indicator_job() { capslock_indicator_show(); }

void indicators_refresh_job() {
  core::clock().sleep_for(kIndicatorsRefreshDelay);
  capslock_indicator_show();
  newline_indicator_refresh();
}

void caps_lock_toggle_job() {
  mac::caps_lock_toggle();
  core::clock().sleep_for(kCapsLockSettleDelay);
  capslock_indicator_show();
}

void input_indicators_reset() {
  for (Indicator* ind : {&newline_cell(), &capslock_cell()}) {
    std::lock_guard lk(ind->mu);
    ind->shown = false;
  }
  auto& s = tab_eol_state();
  s.shown.store(false);
  s.generation.fetch_add(1);
}

bool newline_indicator_shown() {
  std::lock_guard lk(newline_cell().mu);
  return newline_cell().shown;
}
bool capslock_indicator_shown() {
  std::lock_guard lk(capslock_cell().mu);
  return capslock_cell().shown;
}

TabEolState& tab_eol_state() {
  static auto* s = new TabEolState();
  return *s;
}

void tab_eol_indicator_reset() {
  auto& s = tab_eol_state();
  s.tab_action_active = false;
  s.escape_active = false;
  tab_eol_indicator_hide();
}

void tab_eol_indicator_hide() {
  auto& s = tab_eol_state();
  if (s.tab_action_active.load() || s.escape_active.load()) return;
  s.generation.fetch_add(1);
  if (!s.shown.exchange(false)) return;
  cursor_follower::cursor_follower_untrack("tab-eol-indicator");
  if (!app_handle()) return;
  if (auto w = shell::window_find("tab-eol-indicator")) mac::overlay_panel_hide(mac::PanelTarget{w->label(), w->native()});
}

void tab_eol_indicator_take() {
  auto& s = tab_eol_state();
  if (s.tab_action_active.exchange(false)) tab_eol_indicator_hide();
}

std::optional<uint32_t> smart_editor_escape_take() {
  auto& s = tab_eol_state();
  if (!s.escape_active.exchange(false)) return std::nullopt;
  tab_eol_indicator_hide();
  int32_t pid = s.escape_pid.load();
  if (pid != 0 && pid != mac::front_pid()) return std::nullopt;
  uint32_t n = s.escape_steps.load();
  if (n == 0) return std::nullopt;
  return n;
}

void tab_eol_escape_record(uint64_t steps, int32_t pid) {
  auto& s = tab_eol_state();
  const bool same_app = s.escape_active.load() && s.escape_pid.load() == pid;
  uint64_t total = same_app ? s.escape_steps.load() + steps : steps;
  s.escape_steps.exchange(static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX)));
  s.escape_pid.exchange(pid);
  s.escape_active.exchange(true);
  const uint64_t generation = s.generation.fetch_add(1) + 1;
  if (auto st = hook_short_threads().spawn([generation] { tab_eol_indicator_thread(generation); }); !st)
    app::session_log_line(app::LogLevel::Warn, "tab-eol", "indicator show could not start: " + st.error());
}

void tab_eol_indicator_thread(uint64_t generation) {
  constexpr char kLabel[] = "tab-eol-indicator";
  shell::App* app = app_handle();
  if (!app) return;
  const auto start = core::clock().now();
  const bool cold = cursor_follower::webview_window_missing(kLabel);
  auto w = windows::window_get_or_create(*app, kLabel);
  if (!w.ok()) {
    app::session_log_line(app::LogLevel::Warn, "tab-eol", "indicator window unavailable: " + w.error());
    return;
  }
  auto& s = tab_eol_state();
  if (s.generation.load() != generation || !(s.tab_action_active.load() || s.escape_active.load())) return;
  cursor_follower::cursor_follower_track(kLabel, -2, 38, 14, 0, true);
  mac::overlay_panel_show(mac::PanelTarget{w.value()->label(), w.value()->native()});
  s.shown.store(true);
  cursor_follower::log_indicator_shown(kLabel, cold, start);
  shell::emit_to(kLabel, "tab-eol-indicator-show", nlohmann::json());
}

}  // namespace quillon::indicators
