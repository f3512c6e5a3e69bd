#include "remember/remember.h"

#include <cmath>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/console.h"
#include "global_shortcuts/global_shortcuts.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/keyboard_parts.h"
#include "remember/remember_screenshot.h"
#include "platform/macos/panels/overlay_panels.h"
#include "platform/macos/screen/displays.h"
#include "settings/store/settings_store.h"
#include "shell/hooks.h"
#include "shell/ipc_events.h"
#include "shell/windows.h"

namespace quillon::remember {

// The keyboard's vocabulary: keys, router steps, the hook's state and jobs.
using namespace keyboard;
using global_shortcuts::create_snippet_request;

namespace {

namespace mac = platform::macos;

constexpr char kDoubleMiddle[] = "double_middle_click";
constexpr char kDoubleDual[] = "double_dual_click";

struct Remember {
  std::mutex mu;
  std::optional<Instant> control_press_at;  // the overlay's timer
  std::optional<Instant> middle_at;
  int32_t middle_x = 0, middle_y = 0;
  std::optional<Instant> dual_at;
  std::atomic<bool> overlay_shown{false};
};

Remember& remember() {
  static auto* r = new Remember;
  return *r;
}

// The flash touches a window: it runs on the pool, never in the routing pass.
void flash_post(std::pair<int32_t, int32_t> at) {
  hook_worker_post([at] { remember_flash(at.first, at.second); });
}

void hide_viewer_window() {
  if (auto w = shell::window_find("remember-viewer")) mac::overlay_panel_hide(mac::PanelTarget{w->label(), w->native()});
}

}  // namespace

std::optional<RememberSettings> remember_settings() {
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return std::nullopt;
  return RememberSettings{snap.value()->rememberEnabled, snap.value()->rememberTriggerMode};
}

Verdict remember_middle_button(ButtonCtx& c) {
  if (c.button != mac::Button::Middle) return Verdict::Continue;
  return remember_middle_button(c, remember_settings());
}

Verdict remember_middle_button(ButtonCtx& c, const std::optional<RememberSettings>& rs) {
  if (c.button != mac::Button::Middle) return Verdict::Continue;
  if (!rs || !rs->enabled) return Verdict::Continue;
  auto& r = remember();
  const auto now = c.when();  // a double click is judged by when its presses happened
  if (!c.st.ctrl_held) {
    if (rs->mode != kDoubleMiddle) return Verdict::Continue;
    const auto at = mac::cursor_location_pixels();
    {
      std::lock_guard g(r.mu);
      const bool second = r.middle_at && now - *r.middle_at < kRememberDoubleClickWindow &&
                          std::abs(double(at.first) - r.middle_x) < kRememberDoubleClickTolerance &&
                          std::abs(double(at.second) - r.middle_y) < kRememberDoubleClickTolerance;
      if (!second) {
        r.middle_at = now;
        r.middle_x = at.first;
        r.middle_y = at.second;
        return Verdict::Continue;
      }
      r.middle_at.reset();
    }
    core::print_out("[Remember] Double middle-click - capturing screenshot");
    flash_post(at);
    return Verdict::Swallow;
  }
  std::lock_guard g(r.mu);
  if (r.control_press_at || !remember_has_screenshot()) return Verdict::Continue;
  r.control_press_at = now;
  hook_worker_post(remember_hold_job);
  return Verdict::Swallow;
}

Verdict middle_press_snippet(ButtonCtx& c) {
  if (c.button != mac::Button::Middle) return Verdict::Continue;
  const auto& verified = keyboard_parts().session_verified;
  if (!verified || !verified()) return Verdict::Continue;
  auto rs = remember_settings();
  if (!rs || (rs->enabled && rs->mode == kDoubleMiddle)) return Verdict::Continue;
  create_snippet_request();
  return Verdict::Pass;
}

bool remember_dual_press(ButtonCtx& c) { return remember_dual_press(c, remember_settings()); }

bool remember_dual_press(ButtonCtx& c, const std::optional<RememberSettings>& rs) {
  if (!rs || !rs->enabled || rs->mode != kDoubleDual) return false;
  auto& r = remember();
  const auto now = c.when();
  {
    std::lock_guard g(r.mu);
    if (!r.dual_at || now - *r.dual_at >= kRememberDoubleClickWindow) {
      r.dual_at = now;
      return true;
    }
    r.dual_at.reset();
  }
  core::print_out("[Remember] Double dual-click - capturing screenshot");
  flash_post(mac::cursor_location_pixels());
  return true;
}

Verdict remember_middle_release(ButtonCtx& c) {
  if (c.button == mac::Button::Middle) remember_control_released();
  return Verdict::Continue;
}

void remember_control_released() {
  {
    auto& r = remember();
    std::lock_guard g(r.mu);
    r.control_press_at.reset();
  }
  remember_viewer_hide();
}

void remember_flash(int32_t x, int32_t y) {
  if (auto w = shell::window_find("remember-flash")) {
    const double s = w->scale_factor();
    const auto half = static_cast<int32_t>(std::lround(kRememberFlashHalfSize * s));
    w->set_position(x - half, y - half);
    w->set_always_on_top(true);
    w->set_ignore_cursor_events(true);
    mac::overlay_panel_show(mac::PanelTarget{w->label(), w->native()});
    shell::hook_call("remember-flash", "triggerFlash", nlohmann::json::array());
  }
  remember_capture_running().store(true);
  hook_worker_post(remember_capture_job);
}

void remember_hold_job() {
  core::clock().sleep_for(kRememberHoldDelay);
  auto& r = remember();
  {
    std::lock_guard g(r.mu);
    if (!r.control_press_at || r.overlay_shown.load() || remember_capture_running().load()) return;
    if (!remember_has_screenshot()) return;
    r.overlay_shown.store(true);
  }
  core::print_out("[Remember] Showing overlay");
}

void remember_viewer_hide() {
  if (!remember().overlay_shown.exchange(false)) return;
  core::print_out("[Remember] Hiding overlay");
  hook_worker_post(hide_viewer_window);
}

bool remember_overlay_shown() { return remember().overlay_shown.load(); }

void remember_reset_for_testing() {
  auto& r = remember();
  std::lock_guard g(r.mu);
  r.control_press_at.reset();
  r.middle_at.reset();
  r.dual_at.reset();
  r.overlay_shown.store(false);
  remember_capture_running().store(false);
}

std::atomic<bool>& remember_capture_running() {
  static std::atomic<bool> running{false};
  return running;
}

void remember_capture_job() {
  core::clock().sleep_for(kRememberCaptureDelay);
  core::print_err("[Remember] Capture failed: {}", kRememberCaptureUnavailable);
  shell::emit("remember-captured", nlohmann::ordered_json{{"success", false}, {"error", kRememberCaptureUnavailable}});
  remember_capture_running().store(false);
}

}  // namespace quillon::remember
