// The modal modes' wiring: each built mode's entry in the mode registry, in
// the registry's order (keyboard/modal_mode.h), and the other features'
// reactions to a mode's entry and exit. A mode that is built later
// joins here with one line at its place; a mode not built is simply absent.
#include "app_picker/modal_entry.h"
#include "chords/mode_reaction.h"
#include "element_hints/modal_entry.h"
#include "highlight/modal_entry.h"
#include "highlight/range_copy.h"
#include "keyboard/modal_mode.h"
#include "lib/wiring.h"
#include "madness/madness_parts.h"
#include "madness/modal_entry.h"
#include "madness/word_cache_probe.h"
#include "mouse_keys/modal_entry.h"
#include "power_user/modal_entry.h"
#include "power_user/power_user_parts.h"
#include "radial_menu/modal_entry.h"
#include "radial_picker/modal_entry.h"
#include "scroll_keys/modal_entry.h"
#include "window_picker/modal_entry.h"

namespace quillon::lib {

namespace {

// Modal editing below highlight reads the screen again once highlight's
// work ended, so its words and highlights follow what changed.
void madness_refresh() { madness::madness_schedule_probe("input", std::chrono::milliseconds(300)); }

}  // namespace

void wire_modes() {
  keyboard::modal_modes_set({
      highlight::highlight_modal_mode({.madness_refresh = madness_refresh}),
      madness::madness_modal_mode(),
      mouse_keys::mouse_keys_modal_mode(),
      element_hints::element_hints_modal_mode(),
      window_picker::window_picker_modal_mode(),
      radial_picker::radial_picker_modal_mode(radial_picker_ports()),
      app_picker::app_picker_modal_mode(app_picker_ports()),
      power_user::power_user_modal_mode(),
      scroll_keys::scroll_keys_modal_mode(),
      // No key map: the key-press handler's rows 6 and 9 and its router steps reach it.
      radial_menu::radial_menu_modal_mode(radial_ports()),
  });
  // Power-user navigation's A and Q ask whether those pickers have rows.
  power_user::power_user_connect(power_user_picker_parts());
  // What other features do when a layer mode takes or gives back the keyboard.
  keyboard::mode_reactions_set({chords::chords_mode_reaction()});
  // Modal editing's between-query copies its span with highlight's range copy.
  madness::madness_connect({.copy_span = highlight::highlight_copy_span});
}

std::vector<std::string> modal_modes_missing() {
  return keyboard::modal_modes_missing({"highlight", "madness", "mouse_keys", "element_hints", "window_picker", "radial_picker", "app_picker", "power_user", "scroll_keys", "radial_menu"});
}

}  // namespace quillon::lib

namespace quillon::lib {

std::vector<std::string> radial_menu_missing() {
  radial_menu::RadialMenu* menu = radial_menu::radial_menu_registered();
  return menu ? menu->missing() : std::vector<std::string>{"not registered"};
}

}  // namespace quillon::lib
