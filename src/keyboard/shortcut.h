// Shortcut strings: "Alt+Shift+S" style texts from the settings record, and
// the test of a key press against one. Parts are joined by "+" and trimmed;
// modifier words (any letter case) are ctrl/control, alt/option, shift, and
// meta/super/cmd/command/win; any other part names the key through
// key_name_parse. Left and right modifier keys are not told apart. Pure
// functions (inverter_trigger_key_matches reads the settings); any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/macos/tap/key.h"

namespace quillon::keyboard {

struct KeyChord {
  platform::macos::Key key;
  bool ctrl = false, alt = false, shift = false, meta = false;
};

struct Shortcut {
  bool ctrl = false, alt = false, shift = false, meta = false;
  bool has_key_part = false;
  // The last non-modifier part read as a key name (none: unknown name).
  std::optional<platform::macos::Key> last_key;
  // The first non-modifier part read as a key name.
  std::optional<platform::macos::Key> first_key;
};

Shortcut shortcut_parse(std::string_view text);
// True when the modifiers equal exactly those the string names and the key is
// its (last) key. A string without a key part, or whose key name is unknown,
// never matches.
bool shortcut_matches(const KeyChord& press, std::string_view text);
// An optional setting: absent never matches.
bool shortcut_setting_matches(const KeyChord& press, const std::optional<std::string>& text);
// The first key named by the string, modifiers ignored (hold triggers).
std::optional<platform::macos::Key> shortcut_key(std::string_view text);
// True when the press is the function key named "F1".."F24" (any case):
// F1..F12 by name or by their raw codes, F13..F24 by raw code 124..135.
bool function_key_name_matches(platform::macos::Key key, std::string_view name);
// With a pre-parsed key compares keys; without one tests the press against
// the `keyboardInverterTriggerKey` setting (default "F7").
bool inverter_trigger_key_matches(const std::optional<platform::macos::Key>& parsed, platform::macos::Key key);

}  // namespace quillon::keyboard
