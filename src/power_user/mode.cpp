#include "power_user/mode.h"

#include <nlohmann/json.hpp>

#include "core/console.h"
#include "keyboard/command_layers.h"
#include "halfqwerty/key_substitutions.h"
#include "keyboard/modal_layer.h"
#include "keyboard/modal_mode.h"
#include "keyboard/popup_flag.h"
#include "windows/window_numbers.h"
#include "platform/macos/tap/tap_state.h"
#include "power_user/pointer.h"
#include "power_user/grid_prompt.h"
#include "power_user/reposition.h"
#include "power_user/state.h"
#include "power_user/window_numbers.h"
#include "settings/store/settings_store.h"
#include "shell/app.h"
#include "windows/activation_trace.h"
#include "windows/command_overlay.h"
#include "windows/precreate.h"

namespace quillon::power_user {

namespace {

namespace mac = quillon::platform::macos;

constexpr std::chrono::milliseconds kPrefetchDelay{60};

shell::App* hook_app() {
  auto* handle = mac::hook_app_handle().get();
  return handle ? *handle : nullptr;
}

// The mode the navigation launches most: it reads the window in front ahead.
constexpr std::string_view kHintsMode = "element_hints";

void hints_prepare(keyboard::ModePrepare what) {
  if (keyboard::ModalMode* hints = keyboard::modal_mode(kHintsMode)) hints->prepare(what);
}

// Asks once for the hints of the window in front, shortly after entry.
void prefetch_soon() {
  core::clock().sleep_for(kPrefetchDelay);
  auto& st = power_user_state();
  if (!st.active.load() || st.dispatched.load()) return;
  hints_prepare(keyboard::ModePrepare::Read);
}

void spawn(const char* name, std::function<void()> fn) {
  if (auto st = power_user_threads().spawn_named(name, std::move(fn)); !st.ok())
    core::print_err("[PowerUser] Failed to start {}: {}", name, st.error());
}

}  // namespace

void power_user_emit_state() {
  auto& st = power_user_state();
  auto snap = settings::settings_snapshot();
  const bool legend = snap.ok() ? snap.value()->powerUserNavShowLegend : true;
  const bool dim = snap.ok() ? snap.value()->powerUserNavDimBackground : true;
  windows::command_overlay_emit("power-user-state", {{"active", st.active.load()},
                                                     {"dispatched", st.dispatched.load()},
                                                     {"show_legend", legend},
                                                     {"dim_background", dim},
                                                     {"gen", st.gen.load()}});
}

void power_user_emit_nudge_speed(int32_t level, double multiplier, bool visible) {
  windows::command_overlay_emit("power-user-nudge-speed",
                                {{"level", level}, {"multiplier", multiplier}, {"visible", visible}});
}

void power_user_chirp(const std::string& key) { windows::command_overlay_emit("power-user-chirp", {{"key", key}}); }

void power_user_overlay_ready(const std::string& label) {
  if (power_user_active() && label.rfind("command-overlay-", 0) == 0) power_user_emit_state();
}

void power_user_enter(shell::App& app) {
  auto& st = power_user_state();
  if (st.active.exchange(true)) return;
  st.gen.store(windows::activation_trace_start("power-user", keyboard::mode_trigger_take()));
  keyboard::modal_layer_last_entered().store(static_cast<uint8_t>(keyboard::ModalLayer::PowerUser));
  shell::App* none = nullptr;
  st.app.compare_exchange_strong(none, &app);
  st.dispatched.store(false);
  st.escape_while_dispatched.store(false);
  keyboard::modal_mode_entered("power_user");
  keyboard::completion_popup_hide();
  auto out = windows::command_overlay_show(app, windows::kOverlayUserPowerUser);
  windows::activation_trace_prepared(out.created, out.placed, out.monitors);
  power_user_emit_state();
  power_user_emit_nudge_speed(0, 1.0, false);
  windows::activation_trace_emit();
  windows::overlay_windows_show(out.labels);
  windows::activation_trace_revealed();
  shell::App* a = &app;
  spawn("power-user-window-numbers", [a] { power_user_emit_window_numbers(*a); });
  hints_prepare(keyboard::ModePrepare::Warm);
  windows::window_numbers_invalidate();
  foreground_forget();
  spawn("power-user-hint-prefetch", prefetch_soon);
  windows::prewarm_start(app);
  core::print_out("[PowerUser] ENTERED");
}

void power_user_exit(shell::App& app) {
  auto& st = power_user_state();
  if (!st.active.exchange(false)) return;
  windows::activation_trace_finish("power-user");
  keyboard::modal_layer_clear(keyboard::ModalLayer::PowerUser);
  power_user_grid_hide();
  power_user_grid_prompt_close();
  power_user_drag_end();
  st.nudge_directions.store(0);
  st.nudge_level.store(0);
  st.nudge_speed_repeat.store(0);
  st.nudge_speed_up_held.store(false);
  st.nudge_speed_down_held.store(false);
  st.scroll_layer_held.store(false);
  st.scroll_layer_direction.store(0);
  st.scroll_layer_shift.store(false);
  st.dispatched.store(false);
  st.escape_while_dispatched.store(false);
  st.hold_key.store(0xFFFF);
  keyboard::modal_mode_left("power_user");
  halfqwerty::inverter_space_state().overlay_space_held.store(false);
  windows::window_numbers_invalidate();
  hints_prepare(keyboard::ModePrepare::Cancel);
  power_user_emit_state();
  windows::command_overlay_release(app, windows::kOverlayUserPowerUser);
  core::print_out("[PowerUser] EXITED");
}

void command_overlay_restore(shell::App& app) {
  if (power_user_active()) {
    auto out = windows::command_overlay_show(app, windows::kOverlayUserPowerUser);
    windows::overlay_windows_show(out.labels);
  } else {
    windows::command_overlay_release(app, windows::kOverlayUserPowerUser);
  }
}

void power_user_enter_job() {
  if (shell::App* app = hook_app()) power_user_enter(*app);
}

void power_user_exit_job() {
  if (shell::App* app = hook_app()) power_user_exit(*app);
}

void power_user_nav_force_exit() { power_user_exit_job(); }

}  // namespace quillon::power_user
