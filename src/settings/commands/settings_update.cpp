#include "settings/commands/settings_update.h"


#include "core/console.h"
#include "settings/commands/madness_bindings.h"
#include "settings/commands/settings_reply.h"
#include "settings/list_stores/chords_store.h"
#include "settings/list_stores/empowered_alt_store.h"
#include "settings/list_stores/keyboard_layers_store.h"
#include "settings/list_stores/list_merge.h"
#include "settings/runtime/runtime_hooks.h"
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

bool tab_server_wanted(const Settings& s) { return s.workspaceEnabled && s.workspaceBrowserTabsEnabled; }

}  // namespace

core::Result<Settings> settings_update(Settings incoming, bool verified) {
  if (!verified) return core::err("Not authenticated");
  auto hooks = settings_runtime_hooks();

  auto old = stored();
  std::optional<std::string> old_language;
  if (old) old_language = old->uiLanguage;
  incoming = settings_unmasked_from_page(std::move(incoming), old ? &*old : nullptr);

  std::vector<MadnessActionInfo> actions;
  if (hooks.madness_actions) actions = hooks.madness_actions();
  if (auto s = madness_bindings_check(actions, incoming.madnessKeyBindings, incoming.madnessKeyBindingsSecondary); !s)
    return core::err(s.error());

  settings_apply_runtime(incoming);

  old = stored();
  if (old && old->madnessModeEnabled && !incoming.madnessModeEnabled && hooks.madness_exit) hooks.madness_exit();

  old = stored();
  bool pun_before = old && old->powerUserNavEnabled;
  if (pun_before != incoming.powerUserNavEnabled) {
    bool on = incoming.powerUserNavEnabled;
    incoming.elementHintsEnabled = incoming.windowPickerEnabled = on;
    incoming.mouseKeysEnabled = incoming.scrollKeysEnabled = on;
  }
  std::erase_if(incoming.chords,
                [](const Chord& c) { return c.id == "system:element-hints" || c.id == "system:window-picker"; });

  old = stored();
  if (old && old->highlightModeEnabled && !incoming.highlightModeEnabled && hooks.highlight_exit)
    hooks.highlight_exit();

  auto exit_if = [](bool off, const std::function<void()>& f) {
    if (off && f) f();
  };
  exit_if(!incoming.mouseKeysEnabled, hooks.mouse_keys_force_exit);
  exit_if(!incoming.elementHintsEnabled, hooks.element_hints_force_exit);
  exit_if(!incoming.windowPickerEnabled, hooks.window_picker_force_exit);
  exit_if(!incoming.powerUserNavEnabled, hooks.power_user_nav_force_exit);
  exit_if(!incoming.scrollKeysEnabled, hooks.scroll_keys_force_exit);

  old = stored();
  if (incoming.accountabilityCheckEnabled) {
    if ((!old || !old->accountabilityCheckEnabled ||
         old->accountabilityCheckIntervalMins != incoming.accountabilityCheckIntervalMins) &&
        hooks.accountability_start)
      hooks.accountability_start(incoming.accountabilityCheckIntervalMins);
  } else if (old && old->accountabilityCheckEnabled && hooks.accountability_stop) {
    hooks.accountability_stop();
  }

  old = stored();
  if (incoming.localBridgeEnabled) {
    if ((!old || !old->localBridgeEnabled || old->localBridgePort != incoming.localBridgePort) &&
        hooks.local_bridge_start)
      if (auto s = hooks.local_bridge_start(incoming.localBridgePort); !s)
        print_err("[LocalBridge] Failed to start server: " + s.error());
  } else if (old && old->localBridgeEnabled && hooks.local_bridge_stop) {
    hooks.local_bridge_stop();
  }

  old = stored();
  if (tab_server_wanted(incoming)) {
    if ((!old || !tab_server_wanted(*old) || old->workspaceBrowserTabsPort != incoming.workspaceBrowserTabsPort) &&
        hooks.tab_server_start)
      if (auto s = hooks.tab_server_start(incoming.workspaceBrowserTabsPort); !s)
        print_err("[TabServer] Failed to start server: " + s.error());
  } else if (old && tab_server_wanted(*old) && hooks.tab_server_stop) {
    hooks.tab_server_stop();
  }

  old = stored();
  if (incoming.absoluteFocusEnabled) {
    if (!old || !old->absoluteFocusEnabled || old->absoluteFocusPort != incoming.absoluteFocusPort) {
      if (old && old->absoluteFocusPort != incoming.absoluteFocusPort && hooks.focus_server_stop)
        hooks.focus_server_stop();
      bool running = hooks.focus_server_running && hooks.focus_server_running();
      if (!running && hooks.focus_server_start)
        if (auto s = hooks.focus_server_start(incoming.absoluteFocusPort); !s)
          print_err("[FocusServer] Failed to start server: " + s.error());
    }
  } else {
    if (old && old->absoluteFocusEnabled) {
      if (hooks.focus_stop_enforcement) hooks.focus_stop_enforcement();
      if (hooks.focus_server_stop) hooks.focus_server_stop();
    }
    if (hooks.focus_enforcing && hooks.focus_enforcing() && hooks.focus_stop_enforcement)
      hooks.focus_stop_enforcement();
  }

  old = stored();
  if ((old ? old->autoStart != incoming.autoStart : incoming.autoStart) && hooks.autostart_apply_setting)
    hooks.autostart_apply_setting(incoming.autoStart, "settings");

  old = stored();
  if (incoming.vaultCloudSyncEnabled && (!old || !old->vaultCloudSyncEnabled)) {
    if (hooks.vault_config_exists && hooks.vault_config_exists()) {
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
  if (!committed) return committed;

  if (hooks.newline_indicator_sync) hooks.newline_indicator_sync();
  if (hooks.prewarm_request) hooks.prewarm_request();
  if (hooks.tether_reconcile) hooks.tether_reconcile(false);

  Settings reply = std::move(committed).value();
  reply.empoweredAltProfiles = empowered_alt_profiles_snapshot();
  reply.keyboardLayers = keyboard_layers_snapshot();
  reply.chords = chords_snapshot();
  if (language_changed && hooks.emit_to_all)
    hooks.emit_to_all("language-changed", nlohmann::json{{"uiLanguage", reply.uiLanguage}});
  return reply;
}

}  // namespace quillon::settings
