// The macOS virtual key codes the platform layer speaks, for the keys of a
// PC keyboard as XKB names them ("AC01" is the key right of Caps Lock, the
// U.S. layout's A, virtual key code 0). Key positions, not the characters a
// layout puts on them: the mapping holds on every layout. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillon::platform::x11 {

// The virtual key code of an XKB key name; none for a key the layer has no
// code for.
std::optional<uint16_t> mac_keycode_for_xkb_name(std::string_view name);
// The XKB key name of a virtual key code; empty when none.
std::string_view xkb_name_for_mac_keycode(uint16_t keycode);

// The flag-word bits a modifier key holds down (generic flag | its device
// bit), 0 for any other key. Caps Lock is no held modifier: 0.
uint64_t mac_modifier_bits(uint16_t keycode);
// Modifier keys and Caps Lock report flags-changed events, not key events.
bool is_flags_key(uint16_t keycode);

}  // namespace quillon::platform::x11
