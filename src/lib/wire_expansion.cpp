// The expansion module's wiring.
#include "expansion/expansion_switch.h"
#include "lib/tray.h"
#include "lib/wiring.h"
#include "shell/ipc_events.h"

namespace quillon::lib {

void wire_expansion_switch() {
  expansion::ExpansionSwitchFollowers f;
  f.icons_set = tray_expansion_icons_set;
  f.announce = [](bool disabled) { shell::emit("expansion-disabled-changed", nlohmann::json(disabled)); };
  expansion::expansion_switch_connect(std::move(f));
}

}  // namespace quillon::lib
