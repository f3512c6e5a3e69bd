// Translation between `Key` and macOS virtual key codes, and the CoreGraphics
// flags that belong to keys: a modifier key's generic flag, the extra flags
// navigation keys carry when posted, and the short text of a flags word used in
// log lines. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/macos/tap/key.h"

namespace quillon::platform::macos {

// Virtual key codes (the ANSI positions) of the keys that are posted or
// translated by number.
inline constexpr uint16_t kKeyCodeC = 8;
inline constexpr uint16_t kKeyCodeV = 9;
inline constexpr uint16_t kKeyCodeReturn = 36;
inline constexpr uint16_t kKeyCodeSpace = 49;
inline constexpr uint16_t kKeyCodeBackspace = 51;
inline constexpr uint16_t kKeyCodeLeftArrow = 123;
inline constexpr uint16_t kKeyCodeRightArrow = 124;

// On an ISO keyboard the key codes 10 and 50 swap their keys.
Key key_for_keycode(uint16_t keycode, bool iso);
// The smallest key code in 0..127 that maps to the key; none when there is none.
std::optional<uint16_t> keycode_for_key(Key key, bool iso);

// Generic flags of the modifier keys.
inline constexpr uint64_t kFlagMaskAlphaShift = 0x10000;
inline constexpr uint64_t kFlagMaskShift = 0x20000;
inline constexpr uint64_t kFlagMaskControl = 0x40000;
inline constexpr uint64_t kFlagMaskAlternate = 0x80000;
inline constexpr uint64_t kFlagMaskCommand = 0x100000;
inline constexpr uint64_t kFlagMaskNumericPad = 0x200000;
inline constexpr uint64_t kFlagMaskSecondaryFn = 0x800000;

std::optional<uint64_t> modifier_flag_for_key(Key key);
uint64_t key_extra_event_flags(Key key);
// "ctrl", "opt", "shift", "cmd" for the set flags, in that order, joined by "+".
std::string modifier_flags_text(uint64_t flags);

}  // namespace quillon::platform::macos
