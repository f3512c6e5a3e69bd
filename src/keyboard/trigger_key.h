// The key of a trigger text (a key layer's `triggerKey`): a single character
// is the key that types it on the current keyboard layout (letter case
// ignored), looked up once per character and cached until the layout
// changes; a longer text, or a character no key types, is read as a key
// name (key_name_parse). Any thread; the cache has its own lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/macos/tap/key.h"

namespace quillon::keyboard {

std::optional<platform::macos::Key> trigger_key_parse(std::string_view text);
// Forgets the cached answers (installed as the platform's layout-change call point).
void char_key_cache_clear();
// Moves on with every clear: parsed triggers kept elsewhere are stale when it moved.
uint64_t char_key_cache_generation();

}  // namespace quillon::keyboard
