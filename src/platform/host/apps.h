// The simulated applications of the host's desktop. Each has a bundle id, a
// name, a process id, a bundle path, windows (front to back) and a focused text
// field. Key events that no event tap swallowed reach the frontmost
// application's field. Activation (launch with focus, apps_activate) tells the
// activation observers, as the workspace's did-activate notification does.
//
// Any thread; delivery happens on the host's posting thread. Observers run on
// the thread that caused the activation, outside the desktop's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "platform/host/displays.h"
#include "platform/host/event.h"

namespace quillon::platform::host {

// An element inside a window (a button, a link) as Accessibility lists it,
// with the elements inside it. `pressable`: it answers "AXPress".
struct AppElementSpec {
  std::string role;
  HostRect frame;
  std::string title;
  bool enabled = true;
  std::vector<AppElementSpec> children{};
  bool pressable = true;
};

// One element as Accessibility reads it: its own fields and its children as
// indices into the window's elements in pre-order (the index an element's
// reference carries).
struct AppElementInfo {
  std::string role, title;
  HostRect frame;
  bool enabled = true;
  bool pressable = true;
  std::vector<int> children;
};

struct AppWindowSpec {
  std::string title;
  HostRect frame{100, 100, 800, 600};
  bool minimized = false;
  std::vector<AppElementSpec> elements;
  std::string subrole = "AXStandardWindow";
  double min_width = 0, min_height = 0;  // a smaller size request gets these
};

// How the field answers the bounds of its text through Accessibility, as
// different applications do: from its grid; with zero-height rectangles for
// empty ranges; with zero-height rectangles for every character range (only
// text markers give real bounds); or with nothing usable at all.
enum class AxTextBounds { Grid, FlatEmptyRanges, FlatRanges, None };

struct AppOptions {
  bool ignore_copy = false;          // the field does not answer Command-C
  bool copy_line_when_empty = false;  // Command-C without a selection copies the line
  int ax_delay_ms = 0;               // Accessibility answers take this long
  AxTextBounds ax_text_bounds = AxTextBounds::Grid;
};

struct AppLaunch {
  // The first four fields as a list, as callers wrote launches before windows
  // and options existed ({bundle_id, name, text, focus}).
  AppLaunch(std::string bundle_id = {}, std::string name = {}, std::string text = {}, bool focus = true)
      : bundle_id(std::move(bundle_id)), name(std::move(name)), text(std::move(text)), focus(focus) {}

  std::string bundle_id;
  std::string name;
  std::string text;   // the field's initial text; the caret goes to its end
  bool focus = true;  // make it the frontmost application
  std::string bundle_path;  // default "/Applications/<name>.app"
  std::vector<AppWindowSpec> windows;  // front to back; one untitled window when empty
  AppOptions options;
  std::vector<uint8_t> icon;  // PNG; empty: the application has no icon of its own
};

struct AppWindowSnapshot {
  int32_t number = 0;
  std::string title;
  HostRect frame;
  bool minimized = false;
  int order = 0;  // position in the desktop's front-to-back order, 0 = front
  std::string subrole;
};

struct AppSnapshot {
  std::string bundle_id;
  std::string name;
  int32_t pid = 0;
  std::string text;
  size_t selection_start = 0;
  size_t selection_end = 0;
  // When a key (or a paste) last changed the field's text; none before that.
  std::optional<core::SteadyTime> text_changed_at;
  bool frontmost = false;
  std::string bundle_path;
  std::string executable_path;
  std::vector<AppWindowSnapshot> windows;  // the application's, front to back
  // The frame of the window the field draws in (its front-most window that
  // is not minimized); none when every window is minimized.
  std::optional<HostRect> field_window;
  // Clicks ("click <button> <x>,<y>", " x<n>" for the n-th click of a
  // double or triple click), raises, frame changes, closes ("close <n>") and
  // Accessibility presses ("press <role> <title>") received.
  std::vector<std::string> input;
  bool enhanced_ui = false;
  AppOptions options;
};

// Starts an application; its process id, or an error for an empty bundle id.
core::Result<int32_t> apps_launch(const AppLaunch& launch);
// Makes a running application frontmost (its windows come to the front);
// false when no such pid runs.
bool apps_activate(int32_t pid);
std::optional<AppSnapshot> apps_frontmost();
std::optional<AppSnapshot> apps_by_pid(int32_t pid);
std::vector<AppSnapshot> apps_list();
// Every window of every application, front to back.
std::vector<std::pair<int32_t, AppWindowSnapshot>> apps_window_order();
// Ends every simulated application (tests). Observers stay.
void apps_reset();

// The workspace's icon for a file: the PNG of the running application whose
// bundle path is `path`; none for any other path or an application without one.
std::optional<std::vector<uint8_t>> apps_icon_for_file(const std::string& path);

// The process id the host gives the program itself.
int32_t apps_own_pid();
// The program's own activation: a window of the program that takes the key
// focus activates it; activating any application ends it.
void apps_own_activate();
bool apps_own_active();

// Activation observers: called with the new frontmost pid.
int apps_add_activation_observer(std::function<void(int32_t pid)> observer);
void apps_remove_activation_observer(int id);

// Window changes as Accessibility makes them. False when the window is gone or
// the application refuses (enhanced UI on refuses frame writes).
bool apps_window_set_position(int32_t number, double x, double y);
bool apps_window_set_size(int32_t number, double width, double height);  // clamped to the minimum
bool apps_window_set_minimized(int32_t number, bool minimized);
bool apps_window_raise(int32_t number);
bool apps_set_enhanced_ui(int32_t pid, bool on);
// The close button: removes the window (recorded as "close <number>").
bool apps_window_close(int32_t number);
// Whether the window is its application's front-most one ("AXMain").
bool apps_window_is_main(int32_t number);

// Accessibility's view of a window's elements, read without copying the
// application: the top-level element indices, one element, and a press.
std::optional<std::vector<int>> apps_window_children(int32_t number);
std::optional<AppElementInfo> apps_element(int32_t window, int index);
// All of a window's elements by index, shared rather than copied (they do
// not change once the window is made); null when the window is gone.
std::shared_ptr<const std::vector<AppElementInfo>> apps_window_elements(int32_t window);
// "AXPress": false when the element is gone or does not answer the action.
bool apps_element_press(int32_t window, int index);
// The application's Accessibility answer delay in ms; none when it does not run.
std::optional<int> apps_ax_delay(int32_t pid);
// Both of the above at once, for a walk that reads thousands of elements:
// the application's delay and the window's elements (null when the window
// is gone); null when the application does not run. The answer stays valid
// until this thread's next call.
struct AppWindowElements {
  int ax_delay_ms = 0;
  std::shared_ptr<const std::vector<AppElementInfo>> elements;
};
namespace detail {
// Applications and windows that came or went, counted.
extern constinit std::atomic<uint64_t> g_apps_generation;
// This thread's last answer of apps_window_elements_of.
struct WindowElementsAnswer {
  uint64_t generation = 0;
  int32_t pid = 0, window = 0;
  const AppWindowElements* answer = nullptr;
};
extern constinit thread_local WindowElementsAnswer t_window_elements;
const AppWindowElements* window_elements_looked_up(int32_t pid, int32_t window);
}  // namespace detail
// Inline: a walk asks for the same window thousands of times in a row, and
// gets this thread's last answer while no application or window came or went.
inline const AppWindowElements* apps_window_elements_of(int32_t pid, int32_t window) {
  const detail::WindowElementsAnswer& last = detail::t_window_elements;
  if (last.pid == pid && last.window == window &&
      last.generation == detail::g_apps_generation.load(std::memory_order_acquire))
    return last.answer;
  return detail::window_elements_looked_up(pid, window);
}
// The focused field's selection (an Accessibility range write).
bool apps_field_select(int32_t pid, size_t start, size_t end);

// Called by the posting pipeline for every event that passed the taps. A
// button press goes to the front-most window under the pointer: its
// application records the click and becomes active when it was not (or
// when the program itself was active), and a left click puts the caret of
// its field at the character under the pointer (field_layout.h).
void apps_deliver_event(const Event& e);

}  // namespace quillon::platform::host
