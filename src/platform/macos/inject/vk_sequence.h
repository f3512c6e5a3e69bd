// Plays keystrokes described in the Windows virtual-key vocabulary (the modal
// editing actions speak it) on this system: modifier virtual keys only change
// `vk_held_modifiers`, other keys map to key codes with the editing
// conventions translated (Control becomes Command, word motion Option, Home
// and End Command-arrows, Control-Y Shift-Command-Z), text units are typed as
// Unicode text, and everything is posted as marked synthetic input.
// Any thread; sequences from two threads would interleave.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "platform/macos/tap/key.h"

namespace quillon::platform::macos {

struct VkStep {
  uint8_t unicode = 0;  // 0: a virtual key; otherwise a text unit
  uint8_t up = 0;       // 1: key up
  uint16_t code = 0;    // virtual-key code, or the UTF-16 unit of a text step
};

inline constexpr uint8_t kVkHeldShift = 1, kVkHeldControl = 2, kVkHeldAlt = 4, kVkHeldCommand = 8;

// Bits of the held modifier virtual keys; persists between sequences.
std::atomic<uint8_t>& vk_held_modifiers();

void vk_push_down_up(std::vector<VkStep>& steps, uint16_t code);
// Stops at the first failing step with its error; a failing sequence lets go
// of the modifiers it pressed itself, so they do not leak into the next one.
core::Status send_vk_sequence(const std::vector<VkStep>& steps);
std::optional<std::pair<uint16_t, uint64_t>> vk_to_mac_key(uint16_t code, uint8_t held);
std::optional<Key> vk_to_key(uint16_t code);
core::Status vk_flush_text(std::u16string& buffer);

}  // namespace quillon::platform::macos
