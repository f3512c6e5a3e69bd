// What the keyboard inverter (and HalfQwerty) ask of the key layers, handed
// over by the start-up wiring: whether a layer is active, whether one is
// active or waiting for its delay, and the release of a Space the active
// layer held as its mirror key. All required; inverter_parts_missing()
// names the empty ones. Until connected no layer is active.
// Any thread; replaced as a whole.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quillon::halfqwerty {

struct InverterParts {
  std::function<bool()> key_layer_active;
  // A layer is active or pending (its activation delay runs).
  std::function<bool()> key_layer_busy;
  // A Space release: true when the active layer held that Space (its
  // release is the layer's).
  std::function<bool()> layer_space_release;
};

void inverter_connect(InverterParts parts);
const InverterParts& inverter_parts();
std::vector<std::string> inverter_parts_missing();

}  // namespace quillon::halfqwerty
