#include "context_menu/context_menu.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/clock.h"
#include "core/console.h"
#include "expansion/expansion_switch.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/keyboard_parts.h"
#include "platform/macos/ax/focused_title.h"
#include "platform/macos/main_thread.h"
#include "platform/macos/screen/screen_frames.h"
#include "platform/macos/workspace/desktop_parts.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "platform/macos/workspace/running_apps.h"
#include "settings/store/settings_store.h"
#include "settings/window_matching.h"
#include "shell/app_handle.h"
#include "shell/ipc_events.h"
#include "shell/windows.h"
#include "windows/window_access.h"

namespace quillon::context_menu {

namespace mac = platform::macos;

namespace {

constexpr auto kFocusLostDelay = std::chrono::milliseconds(80);

struct State {
  std::mutex mu;  // guards app
  MenuApp app;
  std::atomic<int32_t> x{0}, y{0};
  std::atomic<bool> open{false};
  std::atomic<bool> handler_installed{false};
};
State& state() {
  static auto* s = new State;
  return *s;
}

// The system's own application is in front while one of its windows has
// the focus (the desktop parts' test, as every feature asks it).
bool own_app_frontmost() {
  const auto& own = mac::desktop_parts().own_app_is_active;
  return own && own();
}

std::string focused_window_title(int32_t pid) { return mac::focused_window_title(pid).value_or(""); }

int32_t saturate(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, double{INT32_MIN}, double{INT32_MAX}));
}

void install_focus_handler(shell::Window& w) {
  w.on_focus_lost([] {
    keyboard::hook_worker_post([] {
      core::clock().sleep_for(kFocusLostDelay);
      if (auto cur = shell::window_find(kLabel)) cur->hide();
      state().open.store(false);
      if (const int32_t pid = mac::previous_frontmost_pid(); pid != 0)
        (void)mac::post_to_main_thread([pid] { (void)mac::activate_app_by_pid(pid); });
    });
  });
}

}  // namespace

nlohmann::ordered_json ContextMenuData::to_json() const {
  nlohmann::ordered_json j;
  j["window_title"] = window_title;
  j["window_class"] = window_class;
  j["exe_name"] = exe_name;
  j["full_exe_path"] = full_exe_path;
  j["exe_args"] = exe_args;
  j["expansion_disabled"] = expansion_disabled;
  j["templates_enabled"] = templates_enabled;
  j["quick_launch_enabled"] = quick_launch_enabled;
  j["is_window_ignored"] = is_window_ignored;
  j["chords_enabled"] = chords_enabled;
  j["chords_disabled_here"] = chords_disabled_here;
  j["empowered_mouse_enabled"] = empowered_mouse_enabled;
  j["empowered_mouse_disabled_here"] = empowered_mouse_disabled_here;
  return j;
}

ContextMenuData context_menu_data(const MenuApp& app, bool expansion_disabled, const settings::Settings* s) {
  ContextMenuData d;
  d.window_title = app.window_title;
  d.window_class = app.bundle_id;
  d.exe_name = app.exe_name;
  d.full_exe_path = app.exe_path;
  d.expansion_disabled = expansion_disabled;
  if (!s) return d;
  const auto exe = [&] { return app.exe_name; };
  d.templates_enabled = s->templatesEnabled;
  d.quick_launch_enabled = s->quickLaunchEnabled;
  d.is_window_ignored = s->windowRulesEnabled &&
                        std::any_of(s->windowRules.begin(), s->windowRules.end(), [&](const settings::WindowRule& r) {
                          return r.policy.mode == "block_all" &&
                                 settings::window_matcher_matches(r.matcher, app.window_title, app.bundle_id, exe);
                        });
  d.chords_enabled = s->chordsEnabled;
  d.chords_disabled_here =
      settings::window_rule_disables_chords(s->windowRules, s->windowRulesEnabled, app.window_title, app.bundle_id, exe);
  d.empowered_mouse_enabled = s->empoweredMouseEnabled;
  d.empowered_mouse_disabled_here = settings::window_rule_disables_empowered_mouse(
      s->windowRules, s->windowRulesEnabled, app.window_title, app.bundle_id, exe);
  return d;
}

int32_t context_menu_height(const ContextMenuData& d) {
  int32_t h = d.templates_enabled ? 245 : 204;
  if (d.quick_launch_enabled && !d.full_exe_path.empty()) h += 41;
  h += d.chords_enabled ? 123 : 82;
  if (d.empowered_mouse_enabled) h += 41;
  return h;
}

std::pair<double, double> context_menu_origin(double px, double py, int32_t height, const mac::PointBounds& screen) {
  double x = px, y = py;
  if (px + kMenuWidth > screen.right) x = px - kMenuWidth;
  if (py + height + kBottomMargin > screen.bottom) y = py - (height + kBottomMargin);
  return {x, y};
}

void context_menu_show(double fx, double fy) {
  auto& st = state();
  const int32_t x = saturate(fx), y = saturate(fy);
  core::print_out("[ContextMenu] show_custom_context_menu at ({}, {})", x, y);
  st.x.store(x);
  st.y.store(y);
  core::print_out("[ContextMenu] Stored original mouse position: ({}, {})", x, y);

  if (!own_app_frontmost()) {
    auto front = mac::frontmost_app_snapshot();
    MenuApp app{focused_window_title(front.pid), front.bundle_id, front.exe_name, front.exe_path, front.pid};
    std::lock_guard g(st.mu);
    st.app = std::move(app);
  }
  const MenuApp app = context_menu_remembered();
  auto snap = settings::settings_snapshot();
  const ContextMenuData data =
      context_menu_data(app, expansion::get_expansion_disabled(), snap.ok() ? snap.value().get() : nullptr);

  auto* handle = shell::global_app_handle().get();
  auto win = handle && *handle ? windows::window_get_or_create_settled(**handle, kLabel)
                               : core::Result<windows::WindowPtr>(core::err("no application"));
  if (!win) {
    core::print_out("[ContextMenu] ERROR: Could not get context-menu window!");
    return;
  }
  shell::Window& w = **win;
  const int32_t h = context_menu_height(data);
  auto [ptx, pty] = mac::pixels_to_points(x, y);
  auto [ox, oy] = context_menu_origin(ptx, pty, h, mac::screen_at_point_cached(ptx, pty));
  w.set_position(mac::round_to_i32(ox), mac::round_to_i32(oy));
  w.set_always_on_top(true);
  if (!st.handler_installed.exchange(true)) install_focus_handler(w);
  st.open.store(true);
  shell::emit_to_ordered(kLabel, "show-context-menu", data.to_json());
}

keyboard::Verdict option_right_click(keyboard::ButtonCtx& c) {
  if (c.button != mac::Button::Right || !c.st.alt_held) return keyboard::Verdict::Continue;
  const auto& verified = keyboard::keyboard_parts().session_verified;
  if (!verified || !verified()) return keyboard::Verdict::Continue;
  core::print_out("[ContextMenu] Alt+Right Click detected, alt_pressed=true");
  if (own_app_frontmost() && !state().open.load()) return keyboard::Verdict::Pass;
  // No window handle exists here: the line names none.
  core::print_out("[ContextMenu] Captured original hwnd: 0");
  keyboard::hook_worker_post([x = c.st.pointer_x, y = c.st.pointer_y] { context_menu_show(x, y); });
  return keyboard::Verdict::Swallow;
}

bool context_menu_open() { return state().open.load(); }

std::pair<int32_t, int32_t> context_menu_stored_pointer() { return {state().x.load(), state().y.load()}; }

MenuApp context_menu_remembered() {
  std::lock_guard g(state().mu);
  return state().app;
}

void context_menu_reset() {
  state().open.store(false);
  state().handler_installed.store(false);
}

}  // namespace quillon::context_menu
