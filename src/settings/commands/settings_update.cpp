#include "settings/commands/settings_update.h"


#include "core/console.h"
#include "settings/commands/madness_bindings.h"
#include "settings/commands/settings_reply.h"
#include "settings/list_stores/chords_store.h"
#include "settings/list_stores/empowered_alt_store.h"
#include "settings/list_stores/keyboard_layers_store.h"
#include "settings/list_stores/list_merge.h"
#include "settings/runtime/settings_reactions.h"
#include "settings/runtime/settings_apply.h"
#include "settings/store/settings_store.h"
#include "settings/system_chords.h"
#include "sync/sync_record_change.h"

namespace quillon::settings {

namespace {

void print_err(const std::string& line) { core::print_err("{}", line); }

// The stored record, read afresh for each comparison; none when unreadable.
std::optional<Settings> stored() {
  auto s = settings_current();
  if (!s) return std::nullopt;
  return std::move(s).value();
}

}  // namespace

core::Result<Settings> settings_update(Settings incoming, bool verified) {
  if (!verified) return core::err("Not authenticated");
  auto reactions = settings_reactions();

  auto old = stored();
  std::optional<std::string> old_language;
  if (old) old_language = old->uiLanguage;
  incoming = settings_unmasked_from_page(std::move(incoming), old ? &*old : nullptr);

  std::vector<MadnessActionInfo> actions;
  if (reactions.madness_actions) actions = reactions.madness_actions();
  if (auto s = madness_bindings_check(actions, incoming.madnessKeyBindings, incoming.madnessKeyBindingsSecondary); !s)
    return core::err(s.error());

  if (!incoming.madnessModeEnabled && reactions.madness_exit) reactions.madness_exit();

  old = stored();
  bool pun_before = old && old->powerUserNavEnabled;
  if (pun_before != incoming.powerUserNavEnabled) {
    bool on = incoming.powerUserNavEnabled;
    incoming.elementHintsEnabled = incoming.windowPickerEnabled = on;
    incoming.mouseKeysEnabled = incoming.scrollKeysEnabled = on;
  }
  // Modes the incoming record switches off end now (the others join with
  // their features, before this one).
  if (!incoming.mouseKeysEnabled && reactions.mouse_keys_force_exit) reactions.mouse_keys_force_exit();
  if (!incoming.elementHintsEnabled && reactions.element_hints_force_exit) reactions.element_hints_force_exit();
  if (!incoming.windowPickerEnabled && reactions.window_picker_force_exit) reactions.window_picker_force_exit();
  if (!incoming.powerUserNavEnabled && reactions.power_user_nav_force_exit) reactions.power_user_nav_force_exit();
  if (!incoming.scrollKeysEnabled && reactions.scroll_keys_force_exit) reactions.scroll_keys_force_exit();
  if (!incoming.highlightModeEnabled && reactions.highlight_force_exit) reactions.highlight_force_exit();
  if (!incoming.mouseMenuEnabled && reactions.mouse_menu_close) reactions.mouse_menu_close();
  if (!incoming.mouseGesturesEnabled && reactions.mouse_gestures_force_abort) reactions.mouse_gestures_force_abort();
  std::erase_if(incoming.chords,
                [](const Chord& c) { return c.id == "system:element-hints" || c.id == "system:window-picker"; });

  // The check-in timer: (re)started for a new interval, stopped when switched off.
  old = stored();
  if (incoming.accountabilityCheckEnabled) {
    if ((!old || !old->accountabilityCheckEnabled ||
         old->accountabilityCheckIntervalMins != incoming.accountabilityCheckIntervalMins) &&
        reactions.accountability_start)
      if (auto s = reactions.accountability_start(incoming.accountabilityCheckIntervalMins); !s)
        print_err("[Accountability] " + s.error());
  } else if (old && old->accountabilityCheckEnabled && reactions.accountability_stop) {
    reactions.accountability_stop();
  }

  old = stored();
  if (incoming.localBridgeEnabled) {
    if ((!old || !old->localBridgeEnabled || old->localBridgePort != incoming.localBridgePort) &&
        reactions.local_bridge_start)
      if (auto s = reactions.local_bridge_start(incoming.localBridgePort); !s)
        print_err("[LocalBridge] Failed to start server: " + s.error());
  } else if (old && old->localBridgeEnabled && reactions.local_bridge_stop) {
    reactions.local_bridge_stop();
  }

  // The browser-tab server: started, restarted on a new port or stopped.
  old = stored();
  if (reactions.tab_server_follow)
    reactions.tab_server_follow(old && old->workspaceEnabled, old && old->workspaceBrowserTabsEnabled,
                                old ? old->workspaceBrowserTabsPort : uint16_t{0}, incoming.workspaceEnabled,
                                incoming.workspaceBrowserTabsEnabled, incoming.workspaceBrowserTabsPort);

  // The focus server: started when switched on or moved to another port;
  // switched off, it stops with any enforcement.
  old = stored();
  if (incoming.absoluteFocusEnabled) {
    if (!old || !old->absoluteFocusEnabled || old->absoluteFocusPort != incoming.absoluteFocusPort) {
      if (old && old->absoluteFocusPort != incoming.absoluteFocusPort && reactions.focus_server_stop)
        reactions.focus_server_stop();
      if (reactions.focus_server_running && !reactions.focus_server_running() && reactions.focus_server_start)
        if (auto s = reactions.focus_server_start(incoming.absoluteFocusPort); !s)
          print_err("[FocusServer] Failed to start server: " + s.error());
    }
  } else {
    if (old && old->absoluteFocusEnabled) {
      if (reactions.focus_stop_enforcement) reactions.focus_stop_enforcement();
      if (reactions.focus_server_stop) reactions.focus_server_stop();
    }
    if (reactions.focus_enforcing && reactions.focus_enforcing() && reactions.focus_stop_enforcement)
      reactions.focus_stop_enforcement();
  }

  old = stored();
  if ((old ? old->autoStart != incoming.autoStart : incoming.autoStart) && reactions.autostart_apply_setting)
    reactions.autostart_apply_setting(incoming.autoStart, "settings");

  old = stored();
  if (incoming.vaultCloudSyncEnabled && (!old || !old->vaultCloudSyncEnabled)) {
    if (reactions.vault_config_exists && reactions.vault_config_exists()) {
      sync::sync_record_change(sync::SyncFileType::Vault);
      sync::sync_record_change(sync::SyncFileType::VaultConfig);
      print_err("[Vault] Cloud sync enabled — queued vault files for upload");
    }
    sync::sync_record_change(sync::SyncFileType::UnprotectedPasswords);
  }

  bool language_changed = !old_language || *old_language != incoming.uiLanguage;

  empowered_alt_profiles_merge(std::exchange(incoming.empoweredAltProfiles, {}));
  keyboard_layers_merge(std::exchange(incoming.keyboardLayers, {}));
  chords_merge(std::exchange(incoming.chords, {}));
  system_chords_sync(incoming);

  auto committed = settings_commit(std::move(incoming));
  // The running features follow the record now committed (after a save
  // error too: both copies hold it). Applied after the commit, never before:
  // a sync reload landing in between would otherwise leave the runtime on
  // the older record.
  if (auto st = settings_apply_current(); !st) print_err("[Settings] Failed to apply settings at runtime: " + st.error());
  if (!committed) return committed;

  if (reactions.newline_indicator_sync) reactions.newline_indicator_sync();
  if (reactions.prewarm_request) reactions.prewarm_request();
  if (reactions.tether_reconcile) reactions.tether_reconcile();

  Settings reply = std::move(committed).value();
  reply.empoweredAltProfiles = empowered_alt_profiles_snapshot();
  reply.keyboardLayers = keyboard_layers_snapshot();
  reply.chords = chords_snapshot();
  if (language_changed && reactions.emit_to_all)
    reactions.emit_to_all("language-changed", nlohmann::json{{"uiLanguage", reply.uiLanguage}});
  return reply;
}

}  // namespace quillon::settings
