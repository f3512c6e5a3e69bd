// The modal layer: which of the three modal keyboard modes owns the keyboard
// (0 power-user navigation, 1 modal editing, 2 highlight, 255 none; the same
// numbers as command_layer_kind), the marker each mode's entry writes, and the
// layer engine's flags that releasing a layer touches (the two held-Alt
// latches, the two transient input flags, the layer generation and the
// "reconciling" flag). Any thread; each value is atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>


namespace quillon::keyboard {

enum class ModalLayer : uint8_t { PowerUser = 0, Madness = 1, Highlight = 2, None = 255 };

// "power_user", "madness", "highlight"; every other value is "none".
std::string_view modal_layer_name(uint8_t layer);

struct ModalLayerState {
  std::atomic<uint8_t> current{255};
  std::atomic<uint8_t> entered{255};  // written by each mode's entry
  std::atomic<bool> latch_left{false}, latch_right{false};
  std::atomic<bool> transient_a{false}, transient_b{false};
  std::atomic<uint64_t> generation{0};
  std::atomic<bool> reconciling{false};
};
ModalLayerState& modal_layer_state();

// Releases the layer if it is the current one: unless the engine is
// reconciling, the current layer becomes none, the latches and transient
// flags are cleared and the generation increases. A release that consumed a
// latch logs it under "brutaloid".
void modal_layer_clear(ModalLayer layer);

}  // namespace quillon::keyboard
