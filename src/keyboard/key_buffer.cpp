#include "keyboard/key_buffer.h"

#include <mutex>
#include <shared_mutex>

#include "core/console.h"
#include "keyboard/text_classes.h"

namespace quillon::keyboard {

namespace {

struct KeyBuffer {
  std::shared_mutex lock;
  std::string text;
};

KeyBuffer& buffer() {
  static KeyBuffer* b = new KeyBuffer();
  return *b;
}

bool is_continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

}  // namespace

void key_buffer_push(std::string_view utf8_char) {
  auto& b = buffer();
  std::unique_lock lk(b.lock);
  b.text.append(utf8_char);
  if (b.text.size() > kKeyBufferMaxBytes) {
    size_t start = b.text.size() - kKeyBufferMaxBytes;
    while (start < b.text.size() && is_continuation(static_cast<unsigned char>(b.text[start]))) ++start;
    b.text = b.text.substr(start);
  }
}

void key_buffer_pop() {
  auto& b = buffer();
  std::unique_lock lk(b.lock);
  b.text.resize(utf8_last_char_start(b.text));
}

void key_buffer_drop_last(size_t n) {
  auto& b = buffer();
  std::unique_lock lk(b.lock);
  if (n >= b.text.size()) {
    b.text.clear();
    return;
  }
  size_t end = b.text.size() - n;
  while (end > 0 && is_continuation(static_cast<unsigned char>(b.text[end]))) --end;
  b.text.resize(end);
}

void key_buffer_clear() {
  auto& b = buffer();
  std::unique_lock lk(b.lock);
  b.text.clear();
}

std::string key_buffer_read() {
  auto& b = buffer();
  std::shared_lock lk(b.lock);
  return b.text;
}

uint64_t key_buffer_cut_last_word() {
  // Counts are characters, and the lines name lengths only: the buffer holds
  // what the user typed.
  uint64_t n = 0;
  auto& b = buffer();
  core::DeferredLines deferred;  // printed once the buffer's lock is released
  std::unique_lock lk(b.lock);
  std::string_view text = b.text;
  size_t trimmed = utf8_trim_end_white(text);
  std::string_view copy = text.substr(0, trimmed);
  if (copy.empty()) {
    n = utf8_char_count(text);
    core::print_out("[Buffer] remove_last_word: buffer is whitespace-only, clearing {} chars", n);
    b.text.clear();
  } else if (auto w = utf8_last_white_end(copy); w != std::string_view::npos) {
    n = utf8_char_count(text.substr(w));
    core::print_out("[Buffer] remove_last_word: removing {} chars, keeping {} chars", n,
                    utf8_char_count(text.substr(0, w)));
    b.text.resize(w);
  } else {
    n = utf8_char_count(text);
    core::print_out("[Buffer] remove_last_word: entire buffer is one word ({} chars)", n);
    b.text.clear();
  }
  return n;
}

}  // namespace quillon::keyboard
