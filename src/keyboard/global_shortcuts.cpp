#include "keyboard/global_shortcuts.h"


#include "core/console.h"
#include "keyboard/expansion_undoer.h"
#include "keyboard/keyboard_parts.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/remove_last_word_job.h"
#include "settings/store/settings_store.h"

namespace quillon::keyboard {

namespace {

bool signed_in() {
  const auto& verified = keyboard_parts().session_verified;
  return verified && verified();
}

}  // namespace

bool global_shortcuts(const KeyChord& press) {
  // Rows in their order; the features of the rows written as comments join
  // when they are built:
  //  1 monitor profile cycle, 2 monitor emergency restore, 3 workspace cycle,
  //  4 case cycle, 6 radial menu Escape, 7 mouse menu
  //  Escape, 8 tether inbox discard, 9 radial menu, 10 mouse menu, 11 main
  //  window forward, 12 snippet from the selection, 13 screen text to the
  //  clipboard, 14 prettify tap, 15 dictation anchor, 16 tether push,
  //  18 Didivovuv mode, 19 chains.
  auto snap = settings::settings_snapshot();
  if (!snap.ok() || !signed_in()) return false;
  const settings::Settings& s = *snap.value();

  // 5: manual auto-prettify; while a run is in progress the key goes on.
  if (s.autoPrettifyEnabled && shortcut_setting_matches(press, s.autoPrettifyShortcut)) {
    const auto& parts = keyboard_parts();
    int32_t pid = 0;
    if (parts.frontmost_window)
      if (auto front = parts.frontmost_window()) pid = front->pid;
    if (parts.auto_prettify_start && parts.auto_prettify_start(pid, *s.autoPrettifyShortcut)) return true;
  }
  // 17: expansion on or off.
  if (shortcut_setting_matches(press, s.toggleExpansionShortcut)) {
    if (const auto& toggle = keyboard_parts().expansion_switch_toggle) hook_worker_post(toggle);
    return true;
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

}  // namespace quillon::keyboard
