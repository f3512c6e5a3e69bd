// The modifier keys the input pipeline believes to be held: bit i of
// `pressed_modifier_keys` for row i of the table ShiftLeft, ShiftRight,
// ControlLeft, ControlRight, Alt, AltGr, MetaLeft, MetaRight. The pipeline owns
// the meaning; the value lives in this layer because both the dispatch worker
// and the pipeline (above it) update it. Atomic; any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/macos/tap/key.h"

namespace quillon::platform::macos {

std::atomic<uint32_t>& pressed_modifier_keys();
// The row of a modifier key in the table; none for any other key.
std::optional<int> pressed_modifier_row(Key key);
// Sets (down) or clears the key's bit; a key outside the table changes nothing.
void pressed_keys_mask_update(Key key, bool down);

}  // namespace quillon::platform::macos
