#include "keyboard/popup_flag.h"

#include "keyboard/keyboard_parts.h"
#include "platform/macos/tap/popup_hover_state.h"

namespace quillon::keyboard {

void expansion_popup_dismiss(std::atomic<bool>* popup_visible) {
  bool shown = popup_visible && popup_visible->exchange(false);
  if (!shown && !platform::macos::popup_hover_state().placed.load()) return;
  if (const auto& hide = keyboard_parts().popup_hide) hide();
}

void completion_popup_hide() {
  if (const auto& hide = keyboard_parts().popup_hide) hide();
}

}  // namespace quillon::keyboard
