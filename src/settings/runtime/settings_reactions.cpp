#include "settings/runtime/settings_reactions.h"

#include <mutex>

namespace quillon::settings {

namespace {
std::mutex g_mu;
SettingsReactions& registry() {
  static auto* r = new SettingsReactions();  // never destroyed: commands may run at exit
  return *r;
}
}  // namespace

void settings_reactions_set(SettingsReactions reactions) {
  std::lock_guard g(g_mu);
  registry() = std::move(reactions);
}

SettingsReactions settings_reactions() {
  std::lock_guard g(g_mu);
  return registry();
}

std::vector<std::string> settings_reactions_missing() {
  auto r = settings_reactions();
  std::vector<std::string> out;
  auto need = [&](bool present, const char* name) {
    if (!present) out.emplace_back(name);
  };
  need(bool(r.emit_to_all), "emit_to_all");
  need(bool(r.announce_change), "announce_change");
  need(bool(r.expansion_switch_follow), "expansion_switch_follow");
  need(bool(r.newline_indicator_sync), "newline_indicator_sync");
  need(bool(r.local_bridge_start), "local_bridge_start");
  need(bool(r.local_bridge_stop), "local_bridge_stop");
  need(bool(r.prewarm_request), "prewarm_request");
  need(bool(r.autostart_apply_setting), "autostart_apply_setting");
  need(bool(r.typing_notes_apply), "typing_notes_apply");
  need(bool(r.vault_config_exists), "vault_config_exists");
  need(bool(r.keyboard_layout_enforcer_start), "keyboard_layout_enforcer_start");
  need(bool(r.madness_actions), "madness_actions");
  need(bool(r.madness_exit), "madness_exit");
  need(bool(r.element_hints_force_exit), "element_hints_force_exit");
  need(bool(r.window_picker_force_exit), "window_picker_force_exit");
  need(bool(r.power_user_nav_force_exit), "power_user_nav_force_exit");
  need(bool(r.scroll_keys_force_exit), "scroll_keys_force_exit");
  need(bool(r.accountability_start), "accountability_start");
  need(bool(r.accountability_stop), "accountability_stop");
  need(bool(r.focus_server_running), "focus_server_running");
  need(bool(r.focus_server_start), "focus_server_start");
  need(bool(r.focus_server_stop), "focus_server_stop");
  need(bool(r.focus_enforcing), "focus_enforcing");
  need(bool(r.focus_stop_enforcement), "focus_stop_enforcement");
  need(bool(r.tab_server_follow), "tab_server_follow");
  need(bool(r.tether_reconcile), "tether_reconcile");
  return out;
}

}  // namespace quillon::settings
