// The reactions of running features to a settings change: what the settings
// commands, the settings update and a replaced settings record switch, start
// and stop outside this module. One registry, filled by the start-up wiring
// (src/lib) before any command runs; every member is required, and
// settings_reactions_missing() names the empty ones so start-up reports them
// at ERROR (a test fails on them too). A feature that joins later adds its
// member here, its call in the settings path, and its line in the wiring.
//
// Read from any thread (each call takes a copy).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "settings/commands/madness_bindings.h"
#include "settings/settings.h"

namespace quillon::settings {

struct SettingsReactions {
  // The shell: an event to every window.
  std::function<void(std::string_view event, const nlohmann::ordered_json& payload)> emit_to_all;
  // Tells the windows that the record in force changed (a commit, or a
  // reload after a sync download or a user switch), so that pages showing
  // settings read them again. Called after the change, outside the
  // settings locks, with the record now in force.
  std::function<void(const Settings& now)> announce_change;
  // The expansion switch follows a record's `expansionDisabled`.
  std::function<void(bool disabled)> expansion_switch_follow;
  // The keyboard's newline indicator follows the committed settings.
  std::function<void()> newline_indicator_sync;
  // The Local Bridge server.
  std::function<core::Status(uint16_t port)> local_bridge_start;
  std::function<void()> local_bridge_stop;
  // The pickers' windows are created ahead again for the new settings.
  std::function<void()> prewarm_request;
  // Launch at login.
  std::function<void(bool enabled, std::string_view reason)> autostart_apply_setting;
  // The typing sounds follow `musicalNotesEnabled` and `musicalNotesVolume`.
  std::function<void(bool enabled, uint32_t volume_percent)> typing_notes_apply;
  // Whether the signed-in account has a vault (its files join sync when
  // cloud backup of the vault is switched on).
  std::function<bool()> vault_config_exists;
  // The keyboard layout enforcer follows `forceKeyboardLayoutEnabled` and
  // `forcedKeyboardKlid` of every applied record.
  std::function<void(const Settings& s)> keyboard_layout_enforcer_start;
  // Modal editing's action table (names, default keys and layers), against
  // which the key-binding overrides of an update are checked.
  std::function<std::vector<MadnessActionInfo>()> madness_actions;
  // Modal editing ends when an update switches it off.
  std::function<void()> madness_exit;
  // Element hints end when an update switches `elementHintsEnabled` off.
  std::function<void()> element_hints_force_exit;
  // The window picker closes when an update switches `windowPickerEnabled` off.
  std::function<void()> window_picker_force_exit;
  // Power-user navigation ends when an update switches `powerUserNavEnabled` off.
  std::function<void()> power_user_nav_force_exit;
  // Scroll keys end when an update switches `scrollKeysEnabled` off.
  std::function<void()> scroll_keys_force_exit;
  // Mouse keys end when an update switches `mouseKeysEnabled` off.
  std::function<void()> mouse_keys_force_exit;
  std::function<void()> highlight_force_exit;
  // The mouse menu closes when an update switches `mouseMenuEnabled` off.
  std::function<void()> mouse_menu_close;
  // A running gesture capture ends when an update switches
  // `mouseGesturesEnabled` off.
  std::function<void()> mouse_gestures_force_abort;
  // The accountability check-in timer follows `accountabilityCheckEnabled`
  // and `accountabilityCheckIntervalMins`.
  std::function<core::Status(uint32_t interval_mins)> accountability_start;
  std::function<void()> accountability_stop;
  // The focus server follows `absoluteFocusEnabled` and `absoluteFocusPort`;
  // enforcement stops when the feature is switched off.
  std::function<bool()> focus_server_running;
  std::function<core::Status(uint16_t port)> focus_server_start;
  std::function<void()> focus_server_stop;
  std::function<bool()> focus_enforcing;
  std::function<void()> focus_stop_enforcement;
  // The browser-tab server follows `workspaceEnabled`,
  // `workspaceBrowserTabsEnabled` and `workspaceBrowserTabsPort` (before,
  // then after the update).
  std::function<void(bool was_enabled, bool was_tabs, uint16_t old_port, bool enabled, bool tabs, uint16_t port)>
      tab_server_follow;
  // Tether follows `tetherEnabled` and `tetherRelayEnabled` after a commit.
  std::function<void()> tether_reconcile;
};

// Replaces the registry (start-up wiring; tests).
void settings_reactions_set(SettingsReactions reactions);
// A copy of the registry.
SettingsReactions settings_reactions();
// The names of the empty members, in declaration order.
std::vector<std::string> settings_reactions_missing();

}  // namespace quillon::settings
