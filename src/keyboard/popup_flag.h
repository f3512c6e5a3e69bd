// The completion popup's flag as the hook keeps it (HookFlags::popup_visible):
// the typed context ending, or an expansion starting, dismisses the popup.
// Any thread.
#pragma once

#include <atomic>

namespace quillon::keyboard {

// Lowers popup_visible (the completion popup hides with it when it exists).
inline void expansion_popup_dismiss(std::atomic<bool>* popup_visible) {
  if (popup_visible) popup_visible->store(false);
}

}  // namespace quillon::keyboard
