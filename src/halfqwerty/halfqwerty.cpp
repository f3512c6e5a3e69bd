#include "halfqwerty/halfqwerty.h"

#include <mutex>

#include "app/logger.h"
#include "core/clock.h"
#include "cursor_follower/cursor_follower.h"
#include "empowered_alt/empowered_alt.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/input_modes.h"
#include "halfqwerty/inverter_parts.h"
#include "halfqwerty/key_substitutions.h"
#include "keyboard/modal_context.h"
#include "keyboard/modal_mode.h"
#include "typing_feedback/musical_notes.h"
#include "platform/macos/panels/overlay_panels.h"
#include "platform/macos/tap/tap_state.h"
#include "settings/store/settings_store.h"
#include "shell/windows.h"
#include "windows/page_events.h"
#include "windows/window_access.h"

namespace quillon::halfqwerty {

// The keyboard's vocabulary: keys, router steps, the hook's state and jobs.
using namespace keyboard;

namespace {

namespace mac = platform::macos;

constexpr const char* kTint = "halfqwerty-tint";
constexpr const char* kIndicator = "halfqwerty-indicator";
constexpr int64_t kPointerArmGapMs = 350;
constexpr int64_t kTintJobGapMs = 120;
constexpr double kPointerArmDistance = 6.0;

struct IndicatorCell {
  std::mutex mu;
  IndicatorState state = IndicatorState::Hidden;
};

IndicatorCell& indicator_cell() {
  static auto* c = new IndicatorCell;
  return *c;
}

// The shown state as last stored (read without the lock for the refresh).
std::atomic<uint8_t> g_indicator_now{0};
std::atomic<bool> g_tint_shown{false};
std::atomic<int64_t> g_last_tint_job_ms{kNeverMs};
std::atomic<bool> g_have_last_move{false};
std::atomic<double> g_last_move_x{0}, g_last_move_y{0};

shell::App* app_handle() {
  auto* h = mac::hook_app_handle().get();
  return h ? *h : nullptr;
}

}  // namespace

std::string_view indicator_state_name(IndicatorState s) {
  switch (s) {
    case IndicatorState::Armed: return "armed";
    case IndicatorState::Mirroring: return "mirroring";
    case IndicatorState::Pending: return "pending";
    case IndicatorState::Hidden: break;
  }
  return "hidden";
}

void halfqwerty_tint_show() {
  shell::App* app = app_handle();
  if (!app) return;
  auto w = windows::window_get_or_create(*app, kTint);
  if (!w.ok()) return;  // nothing shown, nothing logged
  mac::overlay_panel_show(mac::PanelTarget{w.value()->label(), w.value()->native()});
  g_tint_shown.store(true);
}

void halfqwerty_tint_window_hide() {
  g_tint_shown.store(false);
  if (auto w = shell::window_find(kTint)) mac::overlay_panel_hide(mac::PanelTarget{w->label(), w->native()});
}

void halfqwerty_tint_show_job() { hook_worker_post(halfqwerty_tint_show); }

IndicatorState halfqwerty_indicator_wanted() {
  const auto& s = inverter_space_state();
  const auto& cp = inverter_copies();
  if (!cp.space_on.load() || !cp.cursor_indicator.load()) return IndicatorState::Hidden;
  if (s.armed.load()) {
    const bool mirroring = (s.hq_active.load() && s.hq_mirrored.load()) || s.modal_space_held.load() ||
                           s.overlay_space_held.load();
    return mirroring ? IndicatorState::Mirroring : IndicatorState::Armed;
  }
  if (cp.idle_arm_enabled.load() && s.idle_arm_wait.load()) return IndicatorState::Pending;
  return IndicatorState::Hidden;
}

IndicatorState halfqwerty_indicator_current() { return static_cast<IndicatorState>(g_indicator_now.load()); }

void halfqwerty_tint_refresh() {
  IndicatorState wanted = halfqwerty_indicator_wanted();
  if (wanted == halfqwerty_indicator_current()) return;
  hook_worker_post([wanted] { halfqwerty_indicator_update(wanted); });
}

void halfqwerty_indicator_update(IndicatorState wanted) {
  auto& cell = indicator_cell();
  std::lock_guard lk(cell.mu);
  if (wanted == cell.state) return;
  if (wanted == IndicatorState::Hidden) {
    cell.state = wanted;
    g_indicator_now.store(0);
    cursor_follower::cursor_follower_untrack(kIndicator);
    if (auto w = shell::window_find(kIndicator)) mac::overlay_panel_hide(mac::PanelTarget{w->label(), w->native()});
    return;
  }
  shell::App* app = app_handle();
  if (!app) return;
  auto start = core::clock().now();
  const bool cold = cursor_follower::webview_window_missing(kIndicator);
  auto w = windows::window_get_or_create(*app, kIndicator);
  if (!w.ok()) {
    // The state stays: the next refresh tries again.
    app::session_log_line(app::LogLevel::Warn, "hq-indicator", "window unavailable: " + w.error());
    return;
  }
  const IndicatorState previous = cell.state;
  cell.state = wanted;
  g_indicator_now.store(static_cast<uint8_t>(wanted));
  windows::emit_to_pages("halfqwerty-indicator-state", std::string(indicator_state_name(wanted)));
  if (previous == IndicatorState::Hidden) {
    cursor_follower::cursor_follower_track(kIndicator, 10, 18, 16, 10, false);
    mac::overlay_panel_show(mac::PanelTarget{w.value()->label(), w.value()->native()});
    cursor_follower::log_indicator_shown(kIndicator, cold, start);
  }
}

void halfqwerty_arm_feedback_job() {
  const auto& s = inverter_space_state();
  const auto& cp = inverter_copies();
  if (!s.armed.load()) return;
  if (cp.arm_sound.load()) typing_feedback::halfqwerty_mode_feedback();
  if (cp.tint.load()) halfqwerty_tint_show();
  halfqwerty_tint_refresh();
}

bool overlay_modes_busy() {
  if (inverter_active().load() || empowered_alt::empowered_alt_held()) return true;
  if (keyboard::modal_mode_active("radial_menu")) return true;
  if (const auto& busy = inverter_parts().key_layer_busy; busy && busy()) return true;
  if (highlight_active() && !highlight_text_input_open()) return true;
  if (power_user_active() && !power_user_nav_bare()) return true;
  return keyboard_overlays_active();
}

void halfqwerty_feedback_post() {
  if (overlay_modes_busy()) return;
  auto& s = inverter_space_state();
  if (s.armed.exchange(true)) return;
  s.armed_by_modal.store(false);
  hook_worker_post(halfqwerty_arm_feedback_job);
}

Verdict halfqwerty_feedback_step(MoveCtx& c) {
  auto& s = inverter_space_state();
  const double px = g_last_move_x.exchange(c.x), py = g_last_move_y.exchange(c.y);
  const bool had = g_have_last_move.exchange(true);
  if (!inverter_copies().space_on.load() || !had) return Verdict::Continue;
  const double moved = std::abs(c.x - px) + std::abs(c.y - py);
  if (moved <= kPointerArmDistance) return Verdict::Continue;
  const int64_t now = inverter_clock_ms();
  if (!s.armed.load()) {
    if (now - s.last_arm_ms.load() >= kPointerArmGapMs) {
      s.last_arm_ms.store(now);
      halfqwerty_feedback_post();
    }
  } else if (g_tint_shown.load() && now - g_last_tint_job_ms.load() >= kTintJobGapMs) {
    g_last_tint_job_ms.store(now);
    halfqwerty_tint_show_job();
  }
  return Verdict::Continue;
}

void inverter_settings_mirror() {
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return;
  const auto& st = **snap;
  auto& cp = inverter_copies();
  auto& s = inverter_space_state();
  const bool on = st.keyboardInverterEnabled && st.keyboardInverterSpaceTriggerEnabled;
  cp.disarm_on_right_key.store(st.keyboardInverterSpaceDisarmOnRightKey);
  cp.tint.store(st.keyboardInverterSpaceTint);
  cp.cursor_indicator.store(st.keyboardInverterSpaceCursorIndicator);
  cp.arm_sound.store(st.keyboardInverterSpaceArmSound);
  cp.keypress_sound.store(st.keyboardInverterSpaceKeypressSound);
  cp.hold_arm_enabled.store(st.keyboardInverterSpaceHoldArmEnabled);
  cp.hold_arm_ms.store(st.keyboardInverterSpaceHoldArmMs);
  cp.idle_arm_enabled.store(st.keyboardInverterSpaceIdleArmEnabled);
  cp.idle_arm_ms.store(st.keyboardInverterSpaceIdleArmMs);
  cp.space_on.store(on);
  if (!on) {
    if (s.hold_pending.exchange(false)) s.hold_sequence.fetch_add(1);
    s.idle_arm_wait.store(false);
    if (s.armed.exchange(false)) {
      s.armed_by_modal.store(false);
      s.modal_space_held.store(false);
      s.modal_space_used.store(false);
      s.overlay_space_held.store(false);
      s.hq_active.store(false);
      s.hq_mirrored.store(false);
      halfqwerty_tint_window_hide();
    }
  } else if (st.keyboardInverterSpaceIdleArmEnabled && s.idle_arm_wait.load() && !s.armed.load() &&
             !s.hold_pending.load() && !overlay_modes_busy()) {
    if (inverter_clock_ms() - s.last_key_ms.load() >= static_cast<int64_t>(st.keyboardInverterSpaceIdleArmMs)) {
      s.idle_arm_wait.store(false);
      s.armed.store(true);
      s.armed_by_modal.store(false);
      if (cp.arm_sound.load()) typing_feedback::halfqwerty_mode_feedback();
      if (cp.tint.load()) halfqwerty_tint_show();
    }
  }
  halfqwerty_tint_refresh();
}

void halfqwerty_feedback_reset_for_testing() {
  auto& cell = indicator_cell();
  std::lock_guard lk(cell.mu);
  cell.state = IndicatorState::Hidden;
  g_indicator_now.store(0);
  g_tint_shown.store(false);
  g_have_last_move.store(false);
  g_last_tint_job_ms.store(kNeverMs);
  inverter_space_state().last_arm_ms.store(kNeverMs);
}

}  // namespace quillon::halfqwerty
