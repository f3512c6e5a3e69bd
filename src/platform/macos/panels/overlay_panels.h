// Showing and hiding the system's overlays as non-activating panels: click-
// through overlays (pickers, indicators, hints, the command overlay), key panels
// (forms that take typing) and the completion popup. Each window is converted
// at most once per flavour for the life of the process; later shows only reset
// the mouse, level and ordering. Converted windows are remembered by the
// window's serial number, which is never reused, so a new window that happens
// to get a released window's address is still converted.
//
// Native window calls run on the main thread (post_to_main_thread); the entry
// points marked "any thread" post and do not wait.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace quillon::platform::host {
class NativeWindow;
}

namespace quillon::platform::macos {

// A web-view window as the panel code sees it: its label and the native window
// the application shell gives for it (null when the shell cannot give one).
struct PanelTarget {
  std::string label;
  std::shared_ptr<host::NativeWindow> native;
};

// Any thread. Converts (once) to a click-through overlay at level 101, turns
// mouse events off, orders it front without activating, sets level 101.
void overlay_panel_show(const PanelTarget& window);
// Any thread. Orders the window out (it is not closed).
void overlay_panel_hide(const PanelTarget& window);

// Writes "window '<label>' converted to a panel (kept for the process lifetime)"
// the first time a label is seen; true when this call wrote it.
bool panel_conversion_note(std::string_view label);
// Whether a window of that label was converted to a panel in this process.
bool panel_label_converted(std::string_view label);

// Any thread: shows a form window as a key panel. Without a native window it
// returns false and the caller falls back to the shell's show and focus.
bool key_panel_present(const PanelTarget& window);
// Main thread: converts (once) to a key panel at level 3, turns mouse events
// on, makes it key and orders it front.
void key_panel_show(const std::shared_ptr<host::NativeWindow>& native);

// Start-up: installs the completion popup ("popup") as a panel when the window
// and its native window exist; logs a warning and does nothing otherwise.
void popup_panel_startup(bool popup_window_exists, std::shared_ptr<host::NativeWindow> native);
// Main thread: converts the popup, turns mouse events off, sets the
// popup-ignores-mouse flag and stores the popup window.
void popup_panel_install(const std::shared_ptr<host::NativeWindow>& native);
// Main thread: the popup's hide step (order out, mouse off, flag set).
void popup_hide_step(const std::shared_ptr<host::NativeWindow>& native);
// The popup window stored by the installation (null before it).
std::shared_ptr<host::NativeWindow> popup_window();
// True while the popup lets clicks through; the popup's mouse toggle swaps it.
std::atomic<bool>& popup_ignores_mouse();

}  // namespace quillon::platform::macos
