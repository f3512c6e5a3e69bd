#include "keyboard/trigger_key.h"

#include <unicode/uchar.h>

#include <atomic>
#include <map>
#include <mutex>

#include "core/utf8.h"
#include "keyboard/key_names.h"
#include "keyboard/text_classes.h"
#include "platform/macos/tap/key_codes.h"
#include "platform/macos/tap/keyboard_layout.h"

namespace quillon::keyboard {

using platform::macos::Key;

namespace {

struct CharKeyCache {
  std::mutex mu;
  std::map<char32_t, std::optional<Key>> answers;
};

CharKeyCache& cache() {
  static auto* c = new CharKeyCache();
  return *c;
}

std::atomic<uint64_t> g_cache_generation{0};

char32_t fold(char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); }

// The first key code 0..127 whose unshifted character is c on the current layout.
std::optional<Key> key_typing(char32_t c) {
  bool iso = platform::macos::keyboard_layout_variant_flag();
  for (uint16_t code = 0; code < 128; ++code) {
    auto text = platform::macos::keycode_to_text(code, 0);
    if (!text) continue;
    std::u32string chars = core::utf8_to_u32(*text);
    if (chars.size() == 1 && fold(chars[0]) == fold(c)) return platform::macos::key_for_keycode(code, iso);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Key> trigger_key_parse(std::string_view text) {
  std::u32string chars = core::utf8_to_u32(text);
  if (chars.size() == 1) {
    std::optional<Key> found;
    bool cached = false;
    {
      std::lock_guard lk(cache().mu);
      if (auto it = cache().answers.find(fold(chars[0])); it != cache().answers.end()) {
        found = it->second;
        cached = true;
      }
    }
    if (!cached) {
      // The layout is asked outside the cache's lock.
      found = key_typing(chars[0]);
      std::lock_guard lk(cache().mu);
      cache().answers[fold(chars[0])] = found;
    }
    if (found) return found;
  }
  return key_name_parse(text);
}

void char_key_cache_clear() {
  std::lock_guard lk(cache().mu);
  cache().answers.clear();
  g_cache_generation.fetch_add(1);
}

uint64_t char_key_cache_generation() { return g_cache_generation.load(); }

}  // namespace quillon::keyboard
