// The global expansion switch: one process-wide flag, true while text
// expansion is disabled, read by the expansion check on every check and
// mirrored on disk by the `expansionDisabled` setting. This file is the
// switch's one owner: the keyboard shortcut, the settings commands and the
// tray all flip it here, so each flip is saved and announced the same way.
// The flag is lock-free; set and toggle may be called from any thread except
// while holding a settings lock (they commit the settings record).
#pragma once

#include <functional>
#include <string_view>

#include "core/result.h"

namespace quillon::expansion {

bool expansion_disabled_get();
// Sets the flag only (start-up and a replaced settings record, which already
// hold the value on disk).
void expansion_disabled_set(bool disabled);

// Who hears of a flip: the tray's check mark and icons, and every page
// ("expansion-disabled-changed" with the new value). Handed over by the
// wiring at start-up; either may be empty in tests.
struct ExpansionSwitchFollowers {
  std::function<void(bool disabled)> icons_set;
  std::function<void(bool disabled)> announce;
};
void expansion_switch_connect(ExpansionSwitchFollowers followers);

// Sets (or flips) the flag, brings the icons and pages in line, then saves
// `expansionDisabled`. The new value, or the save's error: the flag and
// what is shown stay switched for this session when the save fails, and
// the failure is logged at ERROR under "settings" with its source ("shortcut",
// "tray", "command").
core::Result<bool> expansion_switch_set(bool disabled, std::string_view source);
core::Result<bool> expansion_switch_toggle(std::string_view source);
// A settings record brought a different value (settings update or sync):
// the flag and the icons follow, nothing is saved or announced.
void expansion_switch_follow_settings(bool disabled);

// The keyboard shortcut's flip: the switch as above, and the line
// "[KeyboardHook] Expansion disabled|enabled via shortcut". Answers the new
// value (true: expansion disabled).
bool expansion_toggle_from_hook();

// The commands of the switch.
bool get_expansion_disabled();
core::Result<bool> set_expansion_disabled(bool disabled);
core::Result<bool> toggle_expansion_disabled();

}  // namespace quillon::expansion
