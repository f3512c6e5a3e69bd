#include "keyboard/key_buffer.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "core/console.h"
#include "keyboard/text_classes.h"
#include "platform/macos/inject/inject_post_input.h"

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

std::atomic<bool> g_undoer_armed{false};
std::atomic<uint64_t> g_undoer_inserted{0};

bool is_continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

}  // namespace

size_t utf8_char_count(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += is_continuation(c) ? 0 : 1;
  return n;
}

size_t utf8_last_char_start(std::string_view s) {
  if (s.empty()) return 0;
  size_t i = s.size() - 1;
  while (i > 0 && is_continuation(static_cast<unsigned char>(s[i]))) --i;
  return i;
}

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

void expansion_undoer_arm(uint64_t inserted_chars) {
  g_undoer_inserted.store(inserted_chars);
  g_undoer_armed.store(true);
}

void expansion_undoer_deactivate() {
  if (g_undoer_armed.exchange(false)) core::print_out("[ExpansionUndoer] Deactivated (keystroke after expansion)");
}

bool expansion_undoer_armed() { return g_undoer_armed.load(); }

uint64_t key_buffer_remove_last_word(bool active) {
  if (active) {
    uint64_t n = g_undoer_inserted.load();
    core::print_out("[ExpansionUndoer] Active mode: deleting {} expanded chars", n);
    if (n > 0) (void)platform::macos::mac_key_tap_delete_n(static_cast<uint32_t>(n));
    g_undoer_armed.store(false);
    key_buffer_clear();
    return n;
  }
  // Counts are characters, and the log names lengths only: the buffer holds
  // what the user typed.
  uint64_t n = 0;
  {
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
  }
  core::print_out("[ExpansionUndoer] Inactive mode: deleting last word ({} chars)", n);
  if (n > 0) (void)platform::macos::mac_key_tap_delete_n(static_cast<uint32_t>(n));
  return n;
}

}  // namespace quillon::keyboard
