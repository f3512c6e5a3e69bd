// Dead keys and accent composition. The taps see a key press before the
// system composes accents, so the hook composes them itself: a dead key of
// the current layout is stashed and swallowed, and the next typed character
// is composed with it and delivered as text (text_delivery.h), entering the
// key buffer so accented triggers expand like any others. A stashed dead key
// is valid for 5000 ms. Log lines go to the target "accent".
// The pending value is touched by the dispatch thread, under its own lock.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "platform/macos/tap/key.h"

namespace quillon::dead_keys {

inline constexpr std::chrono::milliseconds kDeadKeyValidFor{5000};

// The pending dead key's spacing character when it was stashed at most
// 5000 ms ago; clears it in any case.
std::optional<char32_t> dead_key_take();
void dead_key_clear();
void dead_key_stash(char32_t spacing);
bool dead_key_pending();

// The spacing character of a dead key on the current layout, for a key code
// and shift state: the layout translates the key down; when that leaves a
// dead-key state without a character, Space (49) is translated in that state.
std::optional<char32_t> dead_key_spacing_char(uint16_t keycode, bool shift);
// True when the key's code is a dead key of the current layout, unshifted or
// shifted; false for keys without a key code.
bool is_layout_dead_key(platform::macos::Key key);

// The base letter of an accented Latin letter (À → A, ÿ → y); c otherwise.
char32_t accent_base_letter(char32_t c);
// The text of a pending spacing accent followed by a typed character: the
// composed letter when the accent and the character's base letter compose,
// else the accent followed by the character unchanged.
std::u32string accent_compose_text(char32_t spacing, char32_t typed);

// The paths of the key-press handler (dispatch thread). Each answers whether
// the key is swallowed.
// A dead-key press (no text, no ctrl/alt/meta).
bool dead_key_press(platform::macos::Key key, bool shift, std::atomic<bool>* popup_visible);
// A typed character while a dead key is pending: none when the pending key
// had expired (the character goes on along the ordinary path).
std::optional<bool> dead_key_compose(platform::macos::Key key, std::string_view utf8_char,
                                     std::atomic<bool>* popup_visible);
// Space: true when a pending dead key was delivered alone (swallow).
bool dead_key_space(std::atomic<bool>* popup_visible);

}  // namespace quillon::dead_keys
