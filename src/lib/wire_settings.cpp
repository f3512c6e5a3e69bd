// The settings module's wiring: the reactions of the running features to a
// settings change.
#include "expansion/expansion_switch.h"
#include "keyboard/indicators.h"
#include "keyboard/layout_enforcer.h"
#include "keyboard/scroll_keys.h"
#include "keyboard/musical_notes.h"
#include "lib/startup_threads.h"
#include "lib/wiring.h"
#include "local_bridge/local_bridge.h"
#include "madness/bindings.h"
#include "madness/hook_steps.h"
#include "settings/runtime/settings_reactions.h"
#include "shell/ipc_events.h"
#include "vault/storage/vault_paths.h"
#include "windows/precreate.h"

namespace quillon::lib {

void wire_settings_reactions(shell::App& app) {
  shell::App* a = &app;
  settings::SettingsReactions r;
  r.emit_to_all = [](std::string_view event, const nlohmann::json& payload) {
    shell::emit(std::string(event), payload);
  };
  r.expansion_switch_follow = expansion::expansion_switch_follow_settings;
  r.newline_indicator_sync = keyboard::newline_indicator_refresh;
  r.local_bridge_start = [](uint16_t port) { return local_bridge::local_bridge_start(port); };
  r.local_bridge_stop = [] { local_bridge::local_bridge_stop(); };
  r.prewarm_request = [a] { windows::prewarm_start(*a); };
  r.autostart_apply_setting = [](bool enabled, std::string_view reason) { autostart_apply_setting(enabled, reason); };
  r.typing_notes_apply = keyboard::typing_notes_apply;
  r.vault_config_exists = vault::vault_config_exists;
  r.keyboard_layout_enforcer_start = keyboard::keyboard_layout_enforcer_start;
  r.madness_actions = madness::madness_actions;
  r.madness_exit = madness::madness_exit_job;
  r.scroll_keys_force_exit = keyboard::scroll_keys_force_exit;
  settings::settings_reactions_set(std::move(r));
}

}  // namespace quillon::lib
