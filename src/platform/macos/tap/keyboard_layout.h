// The current keyboard layout as this layer keeps it: the layout data of the
// selected input source, the keyboard type and whether the keyboard is ISO.
// Loaded on the main thread at start-up and again whenever the selected input
// source changes; read by the dispatch worker and any injecting thread to turn
// a key press into the text it produces.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/host/keyboard_layout.h"

namespace quillon::platform::macos {

struct KeyboardLayoutState {
  bool loaded = false;  // false until the first load
  host::KeyLayoutDataRef layout_data;
  uint32_t keyboard_type = 0;
  bool iso = false;
};

// The state's mutex; the state may only be touched under it.
std::mutex& keyboard_layout_lock();
KeyboardLayoutState& keyboard_layout_state();

// The ISO flag; false before the first load.
bool keyboard_layout_variant_flag();
// Reads the current layout into the state (main thread).
void keyboard_layout_load();
// Main-thread start-up step: loads, then follows input-source changes.
void keyboard_layout_tracking_start();
// The notification callback.
void keyboard_layout_on_change();
// The characters a key down produces on the current layout; none for dead
// keys, control and function-key characters, or before the first load.
std::optional<std::string> keycode_to_text(uint16_t keycode, uint64_t flags);

}  // namespace quillon::platform::macos
