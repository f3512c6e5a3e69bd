// The keyboard layout enforcer: while the settings ask for a fixed keyboard
// layout (`forceKeyboardLayoutEnabled` with a hexadecimal layout identifier
// in `forcedKeyboardKlid`), an enforcer is running with that identifier as
// its target. This system cannot select keyboard layouts, so the enforcer's
// thread ("zorva-layout") has no work and ends at once; the state, the
// thread's start and the log lines (target "layout") follow the settings all
// the same. The two layout commands answer that layout control is not
// available.
//
// Starts and stops come from start-up and from the settings path, on any
// thread; the running flag is exchanged atomically, so two starts never
// start two threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "settings/settings.h"

namespace quillon::layout_enforcer {

inline constexpr const char* kLayoutControlUnavailable = "Keyboard layout control not available on this platform";

// One installed layout: {hkl, displayName, languageTag, klid, keyboardName}.
struct KeyboardLayoutInfo {
  std::string hkl, displayName, languageTag, klid, keyboardName;
};

// The layout identifier as eight upper-case hexadecimal digits: the text with
// surrounding white space removed, read as an unsigned 32-bit hexadecimal
// number (an optional leading "+"); none when it does not read.
std::optional<std::string> layout_klid_normalize(std::string_view text);

// Starts, retargets or stops the enforcer for these settings: stops it when
// the switch is off or the identifier does not read; otherwise stores the
// identifier and logs "started, enforcing keyboard <id>" (a new thread) or
// "enforcing keyboard <id>" (already running).
void keyboard_layout_enforcer_start(const settings::Settings& s);
// Clears the running flag and the target; logs "stopped" when it was running.
void keyboard_layout_enforcer_stop();

struct LayoutEnforcerState {
  bool running = false;
  uint64_t generation = 0;
  std::optional<std::string> klid;
};
LayoutEnforcerState layout_enforcer_state();
// Waits until every enforcer thread started so far has ended (tests).
void layout_enforcer_wait_threads();
// The kernel name of the last enforcer thread that ran (tests).
std::optional<std::string> layout_enforcer_last_thread_name();

// The record as the commands answer it, members in field order.
nlohmann::ordered_json keyboard_layout_info_json(const KeyboardLayoutInfo& info);

// `get_installed_keyboard_layouts` (a list of the records) and
// `get_current_keyboard_layout` (one record): both answer
// kLayoutControlUnavailable here.
core::Result<nlohmann::ordered_json> get_installed_keyboard_layouts();
core::Result<nlohmann::ordered_json> get_current_keyboard_layout();

}  // namespace quillon::layout_enforcer
