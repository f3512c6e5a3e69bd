// The two panel classes of this application, created and registered with the
// object runtime on first use: ZorvaKeyPanel (can become key, never main) for
// forms that take typing, ZorvaPopupPanel (never key, never main) for overlays
// and the completion popup. Each is a direct NSPanel subclass with one byte
// instance variable `focusable`. Main thread.
#pragma once

namespace quillon::platform::host {
struct ObjcClass;
}

namespace quillon::platform::macos {

inline constexpr const char* kKeyPanelClassName = "ZorvaKeyPanel";
inline constexpr const char* kPopupPanelClassName = "ZorvaPopupPanel";

// The registered class, or null when NSPanel is missing or the class cannot be made.
const host::ObjcClass* panel_class(bool focusable);

}  // namespace quillon::platform::macos
