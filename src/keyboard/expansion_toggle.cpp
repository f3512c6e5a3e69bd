#include "keyboard/expansion_toggle.h"


#include <nlohmann/json.hpp>

#include "core/console.h"
#include "expansion/expansion_switch.h"
#include "settings/runtime/runtime_hooks.h"
#include "settings/store/settings_store.h"

namespace quillon::keyboard {

bool expansion_toggle_from_hook() {
  bool disabled = expansion::expansion_disabled_toggle();
  core::print_out("[KeyboardHook] Expansion {} via shortcut", disabled ? "disabled" : "enabled");
  // An unreadable settings record leaves the file alone; the switch still
  // flips and the front end still hears of it.
  if (auto current = settings::settings_current(); current.ok()) {
    settings::Settings s = std::move(current).value();
    s.expansionDisabled = disabled;
    (void)settings::settings_commit(std::move(s));
  }
  auto hooks = settings::settings_runtime_hooks();
  if (hooks.expansion_indicator_icons_set) hooks.expansion_indicator_icons_set(disabled);
  if (hooks.emit_to_all) hooks.emit_to_all("expansion-disabled-changed", nlohmann::json(disabled));
  return disabled;
}

}  // namespace quillon::keyboard
