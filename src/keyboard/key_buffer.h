// The key buffer: the most recent text the user typed, as the hook saw it
// (at most 100 bytes, always cut at a character boundary). The expansion
// check reads its end; the key-press handler appends and pops; clicks and
// context changes clear it. Contents are typed text: they never reach a log
// line or standard output, only lengths.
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
// Cuts the last word with its trailing white space (the whole buffer when it
// is one word or only white space); answers the characters cut.
uint64_t key_buffer_cut_last_word();

}  // namespace quillon::keyboard
