// The mirror key table of the keyboard inverter: each key of the main typing
// block and the key in the mirrored position on the other hand's side (Q and
// P, A and semicolon, 1 and 0 ...), 23 pairs mapped both ways. The pairs are
// physical positions, so every layout variant shares them; the variant only
// names which layout the user types on. Also the right-hand keys that disarm
// the inverter, and the one mirror function every inverter path uses.
// Pure functions over constant tables; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/macos/tap/key.h"
#include "settings/key_layers.h"

namespace quillon::halfqwerty {

enum class LayoutVariant : uint8_t { Qwerty = 0, Qwertz = 1, Azerty = 2 };

// The mirror key of a key; none for a key outside the table.
std::optional<platform::macos::Key> mirror_key_lookup(platform::macos::Key key, LayoutVariant variant);
// The layout variant a layout name stands for (letter case ignored):
// "QWERTZ", "GERMAN", "DE" → Qwertz; "AZERTY", "FRENCH", "FR" → Azerty;
// anything else → Qwerty.
LayoutVariant keyboard_layout_alias(std::string_view layout_name);
// The key the inverter types for `key`: the user's custom map first (keyed
// by the key's label, valued by a character-key name; a value no key has is
// ignored), then the mirror table; a key with neither mirrors to itself.
platform::macos::Key inverter_mirror_key(platform::macos::Key key, LayoutVariant variant,
                                         const settings::KeyMap& custom_map);
// True for the keys typed by the right hand (6 to 0, Y to P, H to ;, N to /
// and their punctuation neighbours).
bool is_right_hand_key(platform::macos::Key key);

}  // namespace quillon::halfqwerty
