#include "global_shortcuts/global_shortcuts.h"

#include <algorithm>

#include "core/console.h"
#include "keyboard/expansion_undoer.h"
#include "keyboard/hook_state.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/keyboard_parts.h"
#include "keyboard/modal_mode.h"
#include "global_shortcuts/mode_toggles.h"
#include "keyboard/remove_last_word_job.h"
#include "monitor/monitor_unavailable.h"
#include "mouse_menu/menu_view.h"
#include "keyboard/pointer_cache.h"
#include "settings/store/settings_store.h"
#include "workspace/commands.h"

namespace quillon::global_shortcuts {

// The keyboard's vocabulary: keys, router steps, the hook's state and jobs.
using namespace keyboard;

namespace {

bool signed_in() {
  const auto& verified = keyboard_parts().session_verified;
  return verified && verified();
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Row 4 leaves the key to applications the user excluded from the smart
// editor tools (names compared without letter case).
bool frontmost_excluded(const std::vector<std::string>& excluded) {
  if (excluded.empty()) return false;
  const auto& front = keyboard_parts().frontmost_window;
  auto w = front ? front() : std::nullopt;
  if (!w || w->exe_name.empty()) return false;
  const std::string exe = lower(w->exe_name);
  return std::any_of(excluded.begin(), excluded.end(), [&](const std::string& e) { return lower(e) == exe; });
}

bool is_emergency_restore(const KeyChord& p) {
  return p.ctrl && p.alt && p.shift && !p.meta && p.key == platform::macos::Key::F12;
}

// Rows 1 to 5.
bool first_rows(const KeyChord& press, const settings::Settings& s) {
  // 1: the monitor profile cycle.
  if (s.monitorHandlerEnabled && shortcut_setting_matches(press, s.monitorHandlerShortcut)) {
    core::print_out("[MonitorHandler] Cycle shortcut: {}", *s.monitorHandlerShortcut);
    if (const auto& cycle = keyboard_parts().monitor_cycle) hook_worker_post(cycle);
    return true;
  }
  // 2: monitor emergency restore.
  if (s.monitorHandlerEnabled && is_emergency_restore(press)) {
    core::print_out("[MonitorHandler] Emergency restore: Ctrl+Shift+Alt+F12");
    hook_worker_post(monitor_emergency_restore_job);
    return true;
  }
  // 3: the workspace cycle (which this platform answers with its refusal).
  if (s.workspaceEnabled && shortcut_setting_matches(press, s.workspaceShortcut)) {
    core::print_out("[Workspace] Cycle shortcut: {}", *s.workspaceShortcut);
    hook_worker_post(workspace::workspace_cycle_job);
    return true;
  }
  // 4: the case-cycle key is only swallowed, except in excluded applications.
  if (shortcut_setting_matches(press, s.caseCycleShortcut) && !frontmost_excluded(s.smartEditorToolsExcludedApps))
    return true;
  // 5: manual auto-prettify; while a run is in progress the key goes on.
  if (s.autoPrettifyEnabled && shortcut_setting_matches(press, s.autoPrettifyShortcut)) {
    const auto& parts = keyboard_parts();
    int32_t pid = 0;
    if (parts.frontmost_window)
      if (auto front = parts.frontmost_window()) pid = front->pid;
    if (parts.auto_prettify_start && parts.auto_prettify_start(pid, *s.autoPrettifyShortcut)) return true;
  }
  return false;
}

// Rows 12 to 20.
bool last_rows(const KeyChord& press, const settings::Settings& s) {
  // 12: a snippet from the selection.
  if (shortcut_matches(press, s.createSnippetShortcut)) {
    create_snippet_request();
    return true;
  }
  // 13: screen text to the clipboard (the capture starts its own thread).
  if (s.screenOcrEnabled && shortcut_setting_matches(press, s.ocrClipboardShortcut)) {
    if (const auto& ocr = keyboard_parts().ocr_region_to_clipboard) ocr();
    return true;
  }
  // 14: the prettify tap; the key is swallowed whatever the tap does.
  if (s.textEditorEnabled && shortcut_setting_matches(press, s.textEditorShortcut)) {
    if (const auto& tap = keyboard_parts().prettify_press) tap(press.key);
    return true;
  }
  // 15: the dictation anchor's capture key is only swallowed.
  if (shortcut_setting_matches(press, s.dictationAnchorCaptureShortcut)) return true;
  // 16: the push of the selection to a paired device.
  if (s.tetherEnabled && shortcut_setting_matches(press, s.tetherPushShortcut)) {
    if (const auto& push = keyboard_parts().tether_push_start) push("shortcut");
    return true;
  }
  // 17: expansion on or off.
  if (shortcut_setting_matches(press, s.toggleExpansionShortcut)) {
    if (const auto& toggle = keyboard_parts().expansion_switch_toggle) hook_worker_post(toggle);
    return true;
  }
  // 18: Didivovuv mode on or off.
  if (shortcut_setting_matches(press, s.didivovuvShortcut)) {
    hook_worker_post(didivovuv_mode_toggle);
    return true;
  }
  // 19: a chain's own shortcut starts that chain (chain_job).
  if (s.chainsEnabled) {
    const auto& parts = keyboard_parts();
    if (parts.chain_for_shortcut && parts.chain_start)
      if (auto id = parts.chain_for_shortcut(press)) {
        hook_worker_post([start = parts.chain_start, id = *id] { start(id); });
        return true;
      }
  }
  // 20: undo the last expansion.
  if (s.expansionUndoerEnabled && shortcut_setting_matches(press, s.expansionUndoerShortcut)) {
    bool active = expansion_undoer_armed();
    core::print_out("[ExpansionUndoer] Shortcut triggered, active={}", active ? "true" : "false");
    hook_worker_post([active] { key_buffer_remove_last_word(active); });
    return true;
  }
  return false;
}

// Row 7: Escape while the mouse menu is shown closes it (any other key
// then skips row 8).
bool mouse_menu_escape_row(const KeyChord& p) {
  if (!mouse_menu::mouse_menu().visible() || p.key != platform::macos::Key::Escape) return false;
  hook_worker_post([] { mouse_menu::mouse_menu().hide(); });
  core::print_out("[MouseMenu] Dismissed via Escape");
  return true;
}

// Row 10: the mouse menu's shortcut, held ("hold": its release picks) or
// pressed to open and again to close.
bool mouse_menu_row(const KeyChord& press, const settings::Settings& s) {
  if (!s.mouseMenuEnabled || !shortcut_setting_matches(press, s.mouseMenuShortcut)) return false;
  auto& menu = mouse_menu::mouse_menu();
  const std::string& shortcut = *s.mouseMenuShortcut;
  auto [x, y] = pointer_location_cached();
  if (s.mouseMenuTriggerMode == "hold") {
    if (menu.visible()) return true;
    core::print_out("[MouseMenu] Hold trigger pressed: {}", shortcut);
    menu.set_trigger("hold", shortcut_key(shortcut));
    hook_worker_post([x, y] { mouse_menu::mouse_menu().show(x, y); });
    return true;
  }
  menu.set_trigger("toggle", std::nullopt);
  if (menu.visible()) {
    core::print_out("[MouseMenu] Toggle close");
    hook_worker_post([] { mouse_menu::mouse_menu().hide(); });
  } else {
    core::print_out("[MouseMenu] Toggle open: {}", shortcut);
    hook_worker_post([x, y] { mouse_menu::mouse_menu().show(x, y); });
  }
  return true;
}

// Row 8: Escape alone discards the waiting incoming tether item.
bool tether_discard_row(const KeyChord& p) {
  if (p.key != platform::macos::Key::Escape || p.ctrl || p.alt || p.shift || p.meta) return false;
  const auto& parts = keyboard_parts();
  if (auto* shared = hook_shared(); shared && shared->flags.popup_visible.load()) return false;
  if (!parts.tether_inbox_waiting || !parts.tether_inbox_waiting() || !parts.tether_inbox_discard) return false;
  hook_worker_post(parts.tether_inbox_discard);
  return true;
}

// Row 11: Command-K alone brings the main window forward.
bool main_window_row(const KeyChord& p) {
  if (!(p.key == platform::macos::Key::KeyK && p.meta && !p.ctrl && !p.alt && !p.shift)) return false;
  if (const auto& show = keyboard_parts().main_window_show) show();
  return true;
}

}  // namespace

bool global_shortcuts(const KeyChord& press) {
  const bool user = signed_in();
  auto snap = settings::settings_snapshot();
  const settings::Settings* s = snap.ok() ? snap.value().get() : nullptr;
  if (user && s && first_rows(press, *s)) return true;
  // 6: Escape closes the radial menu while it is shown (any other key goes on).
  ModalMode* radial = modal_mode("radial_menu");
  if (radial && radial->menu_escape(press)) return true;
  // 7: Escape closes the mouse menu.
  if (mouse_menu_escape_row(press)) return true;
  // 8: Escape alone discards the waiting incoming tether item (skipped while
  // the mouse menu is shown).
  if (!mouse_menu::mouse_menu().visible() && tether_discard_row(press)) return true;
  // 9: the radial menu's hold-or-toggle shortcut.
  if (user && s && radial && radial->menu_shortcut(press, *s)) return true;
  // 10: the mouse menu's hold-or-toggle shortcut.
  if (user && s && mouse_menu_row(press, *s)) return true;
  if (main_window_row(press)) return true;
  return user && s && last_rows(press, *s);
}

void create_snippet_request() {
  if (!signed_in()) return;
  if (const auto& job = keyboard_parts().snippet_creator_from_copy) hook_worker_post(job);
}

void monitor_emergency_restore_job() {
  if (auto st = monitor::monitor_handling_unavailable(); !st)
    core::print_err("[MonitorHandler] Emergency restore failed: {}", st.error());
}

}  // namespace quillon::global_shortcuts
