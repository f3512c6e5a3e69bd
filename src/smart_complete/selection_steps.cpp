#include "smart_complete/selection_steps.h"

#include <cmath>

#include <fmt/format.h>

#include "app/logger.h"
#include "core/console.h"
#include "expansion/expansion_switch.h"
#include "image_paster/image_paster_state.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/keyboard_parts.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/workspace/desktop_parts.h"
#include "settings/store/settings_store.h"
#include "settings/window_matching.h"
#include "smart_complete/selection_modes.h"
#include "smart_complete/selection_trigger.h"

namespace quillon::smart_complete {

namespace {

namespace mac = platform::macos;
using keyboard::ButtonCtx;
using keyboard::Verdict;
using mac::Button;

uint32_t bit_of(Button b) { return 1u << static_cast<uint32_t>(b.kind); }

const char* button_name(Button b) {
  switch (b.kind) {
    case Button::Left: return "Left";
    case Button::Right: return "Right";
    case Button::Middle: return "Middle";
    default: return "Other";
  }
}

bool command_down() {
  return mac::char_key_is_down(mac::Key::MetaLeft).value_or(false) ||
         mac::char_key_is_down(mac::Key::MetaRight).value_or(false);
}

bool signed_in() {
  const auto& verified = keyboard::keyboard_parts().session_verified;
  return verified && verified();
}

// A window rule that switches the empowered mouse off for the application in front.
bool stood_down_by_rule(const settings::Settings& s) {
  if (!s.windowRulesEnabled) return false;
  const auto& parts = keyboard::keyboard_parts();
  auto front = parts.frontmost_window ? parts.frontmost_window() : std::nullopt;
  if (!front) return false;
  std::string title = parts.focused_window_title ? parts.focused_window_title().value_or("") : "";
  auto exe = front->exe_name;
  if (!settings::window_rule_disables_empowered_mouse(s.windowRules, s.windowRulesEnabled, title, front->bundle_id,
                                                      [exe] { return exe; }))
    return false;
  app::session_log_line(app::LogLevel::Debug, "empowered-mouse",
                        "stood down by window rule exe=" + front->exe_name + " class=" + front->bundle_id);
  return true;
}

// Starts the selection job with the injecting state raised until it ends.
void start_selection(ButtonCtx& c, const std::string& action, bool click_first) {
  c.st.ctrl_held = false;
  selection_state().in_progress.store(true);
  SelectionJob job;
  job.action = action;
  job.click_first = click_first;
  job.open_smartcomplete = selection_opens_smartcomplete(action);
  job.x = static_cast<int32_t>(c.st.pointer_x);
  job.y = static_cast<int32_t>(c.st.pointer_y);
  job.popup_visible = &c.flags.popup_visible;
  job.injecting = std::make_shared<mac::SyntheticInputScope>();
  selection_job_post(std::move(job));
}

double distance(double x0, double y0, double x1, double y1) { return std::hypot(x1 - x0, y1 - y0); }

}  // namespace

Verdict empowered_mouse_step(ButtonCtx& c) {
  if (!command_down() || selection_state().in_progress.load() || !signed_in()) return Verdict::Continue;
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return Verdict::Continue;
  const auto& s = **snap;
  if (!s.empoweredMouseEnabled || stood_down_by_rule(s)) return Verdict::Continue;
  const std::string action = selection_action_or_none(c.button == Button::Left    ? s.empoweredMouseLeftAction
                                                      : c.button == Button::Right  ? s.empoweredMouseRightAction
                                                      : c.button == Button::Middle ? s.empoweredMouseMiddleAction
                                                                                   : std::string("none"));
  const std::string dual = selection_action_or_none(s.empoweredMouseDualAction);
  auto& sel = selection_state();
  const bool left_or_right = c.button == Button::Left || c.button == Button::Right;
  if (dual != "none" && left_or_right) {
    const uint32_t mine = c.button == Button::Left ? 1 : 2;
    const uint32_t other = mine == 1 ? 2 : 1;
    uint32_t expected = other;
    if (sel.token.compare_exchange_strong(expected, 0)) {
      // The other button is pending: both together.
      sel.generation.fetch_add(1);
      core::print_out("[EmpoweredMouse] Ctrl+Left&Right (together), action: {}", dual);
      start_selection(c, dual, true);
      c.st.swallowed_releases |= bit_of(c.button) | bit_of(mine == 1 ? Button::Right : Button::Left);
      return Verdict::Swallow;
    }
    if (action != "none") {
      // Wait whether the other button joins.
      uint64_t generation = sel.generation.fetch_add(1) + 1;
      {
        std::lock_guard g(sel.mu);
        sel.pending_action = action;
      }
      sel.pointer_x.store(static_cast<int32_t>(c.st.pointer_x));
      sel.pointer_y.store(static_cast<int32_t>(c.st.pointer_y));
      sel.token.store(mine);
      c.st.ctrl_held = false;
      c.st.swallowed_releases |= bit_of(c.button);
      auto* visible = &c.flags.popup_visible;
      keyboard::hook_worker_post([visible, generation, mine] { selection_action_deferred_job(visible, generation, mine); });
      return Verdict::Swallow;
    }
  }
  if (action == "none") return Verdict::Continue;
  core::print_out("[EmpoweredMouse] Ctrl+{} detected, action: {}", button_name(c.button), action);
  const bool left = c.button == Button::Left;
  start_selection(c, action, !left);
  if (left) return Verdict::Pass;  // the application gets the click
  c.st.swallowed_releases |= bit_of(c.button);
  return Verdict::Swallow;
}

Verdict swallowed_press_releases_step(ButtonCtx& c) {
  const uint32_t bit = bit_of(c.button);
  if (!(c.st.swallowed_releases & bit)) return Verdict::Continue;
  c.st.swallowed_releases &= ~bit;
  return Verdict::Swallow;
}

Verdict drag_and_word_select_step(ButtonCtx& c) {
  if (c.button != Button::Left || trigger_running().load()) return Verdict::Continue;
  auto snap = settings::settings_snapshot();
  if (!snap.ok() || !(*snap)->didivovuvEnabled) return Verdict::Continue;
  if (image_paster::image_paster_active() || expansion::expansion_disabled_get() || !signed_in())
    return Verdict::Continue;
  const auto& own = mac::desktop_parts().own_app_is_active;
  if (own && own()) return Verdict::Continue;
  auto& st = c.st;
  if (!st.press_at) return Verdict::Pass;
  // The release as it happened: a press held briefly but routed late is still a click.
  const auto now = c.when();
  const double d = distance(st.press_x, st.press_y, st.pointer_x, st.pointer_y);
  const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(now - *st.press_at);
  const bool click = d < kClickSlop || held < kDragMinHold;
  bool dbl = false, drag = false;
  if (click) {
    dbl = st.release_at && now - *st.release_at < kDoubleClickWindow &&
          distance(st.release_x, st.release_y, st.pointer_x, st.pointer_y) < kClickSlop;
  } else {
    const double dx = st.pointer_x - st.press_x;
    const auto& gate = (*snap)->didivovuvDragTrigger;
    drag = gate == "backward" ? dx <= -kClickSlop : gate == "forward" ? dx >= kClickSlop : gate != "none";
    if (!drag)
      app::session_log_line(app::LogLevel::Debug, "didivovuv",
                            fmt::format("drag suppressed by direction gate (dx={}px)", dx));
  }
  if (dbl || drag) {
    auto last = trigger_last_end();
    if (last && now - *last < kAfterRunQuiet) {
      st.press_at.reset();
      if (dbl) st.release_at.reset();
      return Verdict::Pass;
    }
    if (dbl)
      core::print_out("[Didivovuv] Double-click word-select detected");
    else
      core::print_out("[Didivovuv] Drag-select detected: distance={:.1f}px, duration={}ms", d, held.count());
    trigger_running().store(true);
    TriggerArgs args;
    args.x = static_cast<int32_t>(st.pointer_x);
    args.y = static_cast<int32_t>(st.pointer_y);
    args.double_press = dbl;
    args.press_serial = st.press_seq;
    auto* visible = &c.flags.popup_visible;
    keyboard::hook_worker_post([visible, args] { smartcomplete_job(visible, args); });
    st.press_at.reset();
    if (dbl) st.release_at.reset();
    return Verdict::Pass;
  }
  if (click) {
    st.release_x = st.pointer_x;
    st.release_y = st.pointer_y;
    st.release_at = now;
  }
  st.press_at.reset();
  return Verdict::Pass;
}

bool selection_job_running() { return selection_state().in_progress.load(); }

void selection_state_reset() {
  auto& sel = selection_state();
  sel.generation.fetch_add(1);
  sel.token.store(0);
  sel.in_progress.store(false);
}

}  // namespace quillon::smart_complete
