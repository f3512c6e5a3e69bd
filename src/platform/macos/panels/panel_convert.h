// Turns a window into a non-activating panel: swaps its class to one of the
// panel classes when the instance sizes agree, then sets the non-activating
// style bit, activation prevention, the level, the collection behaviour (all
// spaces, stationary, out of window cycling, full-screen auxiliary), no hiding
// on deactivation and no screen sharing. Main thread.
#pragma once

#include <cstdint>

namespace quillon::platform::host {
class NativeWindow;
}

namespace quillon::platform::macos {

inline constexpr int64_t kPopUpMenuWindowLevel = 101;
inline constexpr int64_t kFloatingWindowLevel = 3;
inline constexpr uint64_t kOverlayCollectionBehavior = 0x151;

// Whether the panel may become the key window (take typing) when clicked.
enum class PanelFocus { NotFocusable, Focusable };

// Whether the window's class was swapped.
bool panel_convert_nonactivating(host::NativeWindow& window, int64_t level, PanelFocus focus);

}  // namespace quillon::platform::macos
