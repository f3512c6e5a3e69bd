// The settings module's wiring: the reactions of the running features to a
// settings change.
#include "element_hints/activate.h"
#include "power_user/mode.h"
#include "window_picker/picker.h"
#include "accountability/accountability_timer.h"
#include "expansion/expansion_switch.h"
#include "focus/focus_enforcement.h"
#include "focus/focus_server.h"
#include "indicators/indicators.h"
#include "layout_enforcer/layout_enforcer.h"
#include "scroll_keys/scroll_keys.h"
#include "typing_feedback/musical_notes.h"
#include "lib/startup_threads.h"
#include "lib/wiring.h"
#include "local_bridge/local_bridge.h"
#include "madness/bindings.h"
#include "highlight/modal_entry.h"
#include "madness/hook_steps.h"
#include "settings/runtime/settings_reactions.h"
#include "keyboard/hook_worker_pool.h"
#include "mouse_gestures/router_steps.h"
#include "mouse_keys/modal_entry.h"
#include "mouse_menu/menu_view.h"
#include "shell/ipc_events.h"
#include "tether/mod/runtime.h"
#include "vault/storage/vault_paths.h"
#include "windows/precreate.h"
#include "workspace/tab_server.h"

namespace quillon::lib {

void wire_settings_reactions(shell::App& app) {
  shell::App* a = &app;
  settings::SettingsReactions r;
  r.emit_to_all = [](std::string_view event, const nlohmann::ordered_json& payload) {
    shell::emit(std::string(event), payload);
  };
  // The main window reads its settings again on the expansion switch's
  // event; it carries the switch's state in force, so a page that reads the
  // payload stays right whichever change sent it.
  r.announce_change = [](const settings::Settings& now) {
    shell::emit("expansion-disabled-changed", nlohmann::ordered_json(now.expansionDisabled));
  };
  r.expansion_switch_follow = expansion::expansion_switch_follow_settings;
  r.newline_indicator_sync = indicators::newline_indicator_refresh;
  r.local_bridge_start = [](uint16_t port) { return local_bridge::local_bridge_start(port); };
  r.local_bridge_stop = [] { local_bridge::local_bridge_stop(); };
  r.prewarm_request = [a] { windows::prewarm_start(*a); };
  r.autostart_apply_setting = [](bool enabled, std::string_view reason) { autostart_apply_setting(enabled, reason); };
  r.typing_notes_apply = typing_feedback::typing_notes_apply;
  r.vault_config_exists = vault::vault_config_exists;
  r.keyboard_layout_enforcer_start = layout_enforcer::keyboard_layout_enforcer_start;
  r.madness_actions = madness::madness_actions;
  r.madness_exit = madness::madness_exit_job;
  r.element_hints_force_exit = element_hints::element_hints_force_exit;
  r.window_picker_force_exit = window_picker::window_picker_force_exit;
  r.power_user_nav_force_exit = power_user::power_user_nav_force_exit;
  r.scroll_keys_force_exit = scroll_keys::scroll_keys_force_exit;
  r.mouse_keys_force_exit = [] { mouse_keys::mouse_keys().exit(); };
  r.highlight_force_exit = highlight::highlight_force_exit;
  r.mouse_gestures_force_abort = mouse_gestures::gesture_force_abort;
  r.mouse_menu_close = [] {
    if (mouse_menu::mouse_menu().visible()) keyboard::hook_worker_post([] { mouse_menu::mouse_menu().hide(); });
  };
  r.accountability_start = accountability::accountability_timer_start;
  r.accountability_stop = accountability::accountability_timer_stop;
  r.focus_server_running = focus::focus_server_running;
  // A server switched on at run time acts for this application, as one
  // started at launch does.
  r.focus_server_start = [a](uint16_t port) {
    auto started = focus::focus_server_start(port);
    if (started) focus::focus_server_handle_set(a);
    return started;
  };
  r.focus_server_stop = focus::focus_server_stop;
  r.focus_enforcing = focus::focus_enforcing;
  r.focus_stop_enforcement = [] { focus::focus_stop_enforcement(); };
  r.tab_server_follow = workspace::tab_server_settings_changed;
  r.tether_reconcile = [] { tether::tether_reconcile(false); };
  settings::settings_reactions_set(std::move(r));
}

}  // namespace quillon::lib
