// Call points of the features that the settings commands switch, start and
// stop. Each owning feature installs its function when it starts (through
// settings_runtime_hooks_install); an empty member means the feature is not
// part of this build yet, and the settings path skips that effect. Nothing
// here acts by itself.
//
// Install once at start-up; read from any thread (each call takes a copy).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "settings/settings.h"

namespace quillon::settings {

// One action of the modal-editing key table, as the binding checks need it.
struct MadnessActionInfo {
  std::string name;
  bool shift_layer = false;            // default layer: Shift (else base)
  std::optional<std::string> default_key;
};

struct SettingsRuntimeHooks {
  // The shell: an event to every window.
  std::function<void(std::string_view event, const nlohmann::json& payload)> emit_to_all;
  // Keyboard pipeline.
  std::function<void(bool disabled)> expansion_indicator_icons_set;
  std::function<void(const Settings&)> keyboard_layout_enforcer_start;
  // Typing notes: applies (enabled, volume) to the audio state when that
  // state exists (the pipeline creates it).
  std::function<void(bool enabled, uint32_t volume)> typing_notes_apply;
  std::function<void()> newline_indicator_sync;
  // Modal editing and the pointer features: leave the mode when active.
  std::function<void()> madness_exit, highlight_exit, mouse_keys_force_exit, element_hints_force_exit,
      window_picker_force_exit, power_user_nav_force_exit, scroll_keys_force_exit;
  // The modal-editing action table, in its order.
  std::function<std::vector<MadnessActionInfo>()> madness_actions;
  // Timers and servers.
  std::function<void(uint32_t interval_mins)> accountability_start;
  std::function<void()> accountability_stop;
  std::function<core::Status(uint16_t port)> local_bridge_start;
  std::function<void()> local_bridge_stop;
  std::function<core::Status(uint16_t port)> tab_server_start;
  std::function<void()> tab_server_stop;
  std::function<bool()> focus_server_running;
  std::function<core::Status(uint16_t port)> focus_server_start;
  std::function<void()> focus_server_stop;
  std::function<bool()> focus_enforcing;
  std::function<void()> focus_stop_enforcement;
  // App core.
  std::function<void(bool enabled, std::string_view reason)> autostart_apply_setting;
  std::function<void()> prewarm_request;
  // Vault, tether.
  std::function<bool()> vault_config_exists;
  std::function<void(bool force)> tether_reconcile;
};

void settings_runtime_hooks_install(SettingsRuntimeHooks hooks);
// A copy of the installed call points.
SettingsRuntimeHooks settings_runtime_hooks();

}  // namespace quillon::settings
