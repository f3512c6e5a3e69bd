// The completion popup's flag as the hook keeps it (HookFlags::popup_visible):
// the typed context ending, or an expansion starting, dismisses the popup.
// Any thread.
#pragma once

#include <atomic>

namespace quillon::keyboard {

// Lowers popup_visible and, when the popup is up, closes it (the connected
// popup_hide).
void expansion_popup_dismiss(std::atomic<bool>* popup_visible);
// Closes the popup whatever the flag says (a mode taking the keyboard).
void completion_popup_hide();

}  // namespace quillon::keyboard
