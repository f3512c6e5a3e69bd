#include "keyboard/expansion_toggle.h"

#include <cstdio>

#include "expansion/expansion_switch.h"

namespace quillon::keyboard {

bool expansion_toggle_from_hook() {
  // The switch saves and announces the flip; a failed save is logged there.
  auto flipped = expansion::expansion_switch_toggle("shortcut");
  bool disabled = expansion::expansion_disabled_get();
  std::printf("[KeyboardHook] Expansion %s via shortcut\n", disabled ? "disabled" : "enabled");
  (void)flipped;
  return disabled;
}

}  // namespace quillon::keyboard
