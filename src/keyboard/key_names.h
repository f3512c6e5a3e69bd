// Keys as characters, labels and names: the character a key press typed, the
// US-layout character of a key, the one-character labels that maps keyed by
// keys use, and the vocabulary of key names that shortcut strings, layers and
// actions use (`key_name_parse`). F13 to F24 are `Unknown` keys with the
// codes 124 to 135. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/macos/tap/key.h"

namespace quillon::keyboard {

inline constexpr uint32_t kF13Code = 124;
inline constexpr uint32_t kF24Code = 135;

// The character (UTF-8) of a key press's text: for a two-character text that
// starts with a spacing accent, its second character; else its first; none
// for an absent or empty text.
std::optional<std::string> event_text_char(const std::optional<std::string>& text);
// The unshifted US-layout character of a key; none for keys without one.
std::optional<char> us_key_char(platform::macos::Key key);
// The given character, or (unless text_only) the key's US-layout character.
std::optional<std::string> key_char_or_us(const std::optional<std::string>& c, platform::macos::Key key,
                                          bool text_only);
// True for U+0000..U+001F and U+007F..U+009F.
bool is_control_char(std::string_view utf8_char);

// The upper-case letter of a letter key in its US position.
std::optional<char> qwerty_letter(platform::macos::Key key);
// '1'..'9' for Num1..Num9; none for Num0 and every other key.
std::optional<char> digit_char(platform::macos::Key key);
// The one-character label of a key ("Ñ" for SemiColon); none for others.
std::optional<std::string> key_label(platform::macos::Key key);
// "SPACE" for Space, key_label otherwise.
std::optional<std::string> key_label_or_space(platform::macos::Key key);
// E 1 (up), D 2 (down), S 4 (left), F 8 (right).
std::optional<uint8_t> nudge_direction_bits(platform::macos::Key key);

// The key a name stands for: the special-key table, then the character
// table; none for any other name. Letter case does not matter.
std::optional<platform::macos::Key> key_name_parse(std::string_view name);
// The special keys only (arrows, paging, editing keys, F1 to F24).
std::optional<platform::macos::Key> special_key_by_name(std::string_view name);
// Letters, digits and punctuation words; `upper` is already upper-cased.
std::optional<platform::macos::Key> character_key_by_name(std::string_view upper);
// Unicode upper case of a name.
std::string key_name_upper(std::string_view name);

}  // namespace quillon::keyboard
