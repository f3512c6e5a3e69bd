// What the keyboard hook and its features use of other modules, handed over
// by the start-up wiring (keyboard_connect) before the listener starts: the
// entry into text expansion, the expansion switch for its shortcut, the
// sign-in state that gates the global shortcuts, the frontmost window for
// the chords' window rules, the pointer throttle's dual press and reset, the
// completion popup, and the jobs of the global shortcuts. These members are
// required; keyboard_parts_missing() names the empty ones. Until connected,
// typing reaches no expansion and the shortcuts stay off. The keyboard's own
// features join through the typing parts (typing_parts.h), the input
// reactions (input_reactions.h), the chords' parts (chords_parts.h) and the
// router's chains; the modal modes join the mode registry (modal_mode.h).
// Any thread; the parts are replaced as a whole.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "keyboard/expansion_entry.h"
#include "keyboard/shortcut.h"
#include "platform/macos/tap/hook_event.h"

namespace quillon::settings {
struct Settings;
}

namespace quillon::keyboard {

// The frontmost application as window rules match it.
struct FrontWindow {
  std::string bundle_id;  // the rules' class name
  std::string exe_name;
  int32_t pid = 0;
};

struct KeyboardParts {
  ExpansionEntry expansion;
  // The expansion-toggle shortcut's job (runs on the hook-worker pool).
  std::function<void()> expansion_switch_toggle;
  std::function<bool()> session_verified;
  std::function<std::optional<FrontWindow>()> frontmost_window;
  std::function<std::optional<std::string>()> focused_window_title;
  // The pointer throttle: a dual press (both buttons held, this one last)
  // that latches it answers true and is swallowed; the reset of transient
  // input ends its holds and puts the speed back.
  std::function<bool(platform::macos::Button)> throttle_dual_press;
  std::function<void()> throttle_reset;
  // The create-snippet shortcut's job (hook-worker pool): copies the
  // selection and opens the snippet creator with it.
  std::function<void()> snippet_creator_from_copy;
  // Brings the main window forward as the tray's "Show Window" does; posts
  // to the main thread and returns at once.
  std::function<void()> main_window_show;
  // The completion popup: the as-you-type suggestions after a buffer change,
  // closing the popup, Tab confirming its selection, and Tab's partial match
  // of the last word without it (true: a job was posted, the Tab is taken).
  std::function<void(std::atomic<bool>*)> popup_suggest;
  std::function<void()> popup_hide;
  std::function<void(std::atomic<bool>*)> popup_confirm;
  std::function<bool(std::atomic<bool>*)> popup_partial_match;
  // The manual auto-prettify run for the frontmost application's pid and the
  // shortcut text; false while a run is in progress (the key is not claimed).
  std::function<bool(int32_t pid, const std::string& shortcut)> auto_prettify_start;
  // Row 19: the id of the first chain whose own shortcut matches the press
  // (none while chains are off); the key press handler posts its start.
  std::function<std::optional<std::string>(const KeyChord& press)> chain_for_shortcut;
  std::function<void(const std::string& chain_id)> chain_start;
  // Region to clipboard: the screen-OCR shortcut and the chord command
  // "ocr_to_clipboard" (returns at once; one capture at a time).
  std::function<void()> ocr_region_to_clipboard;
  // The monitor profile cycle shortcut's job (hook-worker pool).
  std::function<void()> monitor_cycle;
  // The Text-Editor shortcut pressed (dispatch thread; returns at once):
  // a tap of the AI clean-up service, or the start of a hold.
  std::function<void(platform::macos::Key)> prettify_press;
  // Tether: the push shortcut's start (returns at once); whether Escape
  // would discard a waiting incoming item now (one waits, the completion
  // popup is not placed, no input mode is busy, the focus does not block
  // expansion); the discard itself (a hook-worker job).
  std::function<void(std::string_view source)> tether_push_start;
  std::function<bool()> tether_inbox_waiting;
  std::function<void()> tether_inbox_discard;
};

void keyboard_connect(KeyboardParts parts);
// The connected parts (empty members before keyboard_connect).
const KeyboardParts& keyboard_parts();
std::vector<std::string> keyboard_parts_missing();

// The entry, or false when none is connected.
bool expansion_typed(TypedInput::Kind kind, std::atomic<bool>* popup_visible);

}  // namespace quillon::keyboard
