// How modal editing types into the application in front: batches of virtual
// keys (the Windows vocabulary the actions speak, translated by the
// platform's key sender into this system's keystrokes: Home is Command+Left,
// Control+Right is Option+Right, Control+letter is Command+letter), sent with
// the synthetic-input state raised and a 10 ms settle after each batch; the
// motion keys; the split chord (modifier held in its own batch around the
// key presses); and the batches of indent, tab, open-line and the Control
// chords. Called on action threads; they sleep through core::clock().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "madness/commands.h"

namespace quillon::madness {

inline constexpr uint16_t kVkReturn = 13, kVkTab = 9, kVkShiftLeft = 160, kVkControlLeft = 162;
inline constexpr uint16_t kVkEnd = 35, kVkHome = 36, kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40;

// A motion's keys: the key and its modifiers (left Control or none).
struct MotionKeys {
  std::vector<uint16_t> modifiers;
  uint16_t key = 0;
};
std::optional<MotionKeys> madness_motion_keys(const MadnessMotion& m);

// A down and an up of each key, in order, as one batch.
core::Status madness_send_taps(const std::vector<uint16_t>& keys);
core::Status madness_send_key(uint16_t vk, bool down);

// Each modifier down in its own batch (10 ms after each), the key `count`
// times (0 taken as 1) in one batch, a hold of 25 ms (3 ms per press from 9
// presses on, at most 90 ms), then the modifiers up in one batch, in reverse
// order (also after a failed step).
core::Status madness_split_chord(const std::vector<uint16_t>& modifiers, uint16_t key, uint32_t count);


// End, Home, Home, then Tab n times.
void madness_indent_line(uint32_t n);
// n Tabs; reversed with left Shift held around them.
void madness_tab_keys(bool reverse, uint32_t n);
void madness_open_below();
void madness_open_above();
// Left Control held around the letter's key pressed `count` times (paste,
// undo, redo).
void madness_standalone_chord(uint16_t letter_vk, uint32_t count);

}  // namespace quillon::madness
