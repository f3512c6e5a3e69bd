// The radial options picker as a modal mode ("radial_picker" in the mode
// registry, an overlay): active while the picker is open. Entering (from
// power-user navigation's thread) opens it; leaving and the teardowns close
// it. Its key map, while it is open and the hotswap options view is not
// reading the selection: a letter, a digit 1 to 9 or 0 commits that tag;
// Escape closes; I closes and ends the launching mode too; every other key
// is swallowed. Commits and closes run in order on the modes' serial
// channel. Key map on the dispatch thread; the rest on any thread.
#pragma once

#include <memory>

#include "keyboard/hook_key_press.h"
#include "keyboard/modal_mode.h"
#include "radial_picker/radial_picker.h"

namespace quillon::radial_picker {

inline constexpr char kRadialPickerModeName[] = "radial_picker";

bool radial_picker_key_map(RadialPicker& picker, const keyboard::KeyPressArgs& a);

std::shared_ptr<keyboard::ModalMode> radial_picker_modal_mode(RadialPickerPorts ports);
// The picker behind the registered mode, or null when it is not registered.
RadialPicker* radial_picker_registered();

}  // namespace quillon::radial_picker
