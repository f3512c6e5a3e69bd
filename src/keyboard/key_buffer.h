// The key buffer: the most recent text the user typed, as the hook saw it
// (at most 100 bytes, always cut at a character boundary), and the undo state
// of the last expansion. The expansion check reads its end; the key-press
// handler appends and pops; clicks and context changes clear it. Contents are
// typed text: they never reach a log line or standard output, only lengths.
// Any thread; each call takes the buffer's own lock briefly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillon::keyboard {

inline constexpr size_t kKeyBufferMaxBytes = 100;

// Appends one character (UTF-8), then keeps the last 100 bytes starting at a
// character boundary.
void key_buffer_push(std::string_view utf8_char);
// Removes the last character; nothing on an empty buffer.
void key_buffer_pop();
// Shortens by n bytes (to a character boundary); shorter buffers become empty.
void key_buffer_drop_last(size_t n);
void key_buffer_clear();
std::string key_buffer_read();

// Undo of the last expansion.
void expansion_undoer_arm(uint64_t inserted_chars);
void expansion_undoer_deactivate();
bool expansion_undoer_armed();

// The undo shortcut's job body: with `active`, deletes the characters the last
// expansion inserted; otherwise the buffer's last word with its trailing
// white space. Answers the number of Backspace presses sent (characters).
uint64_t key_buffer_remove_last_word(bool active);

// Helpers on UTF-8 text shared by the check and the jobs.
size_t utf8_char_count(std::string_view s);
// Byte offset of the start of the last character (0 for an empty text).
size_t utf8_last_char_start(std::string_view s);

}  // namespace quillon::keyboard
