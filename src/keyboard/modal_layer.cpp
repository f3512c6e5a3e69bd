#include "keyboard/modal_layer.h"

#include <string>

#include "app/logger.h"

namespace quillon::keyboard {

std::string_view modal_layer_name(uint8_t layer) {
  switch (layer) {
    case 0: return "power_user";
    case 1: return "madness";
    case 2: return "highlight";
    default: return "none";
  }
}

ModalLayerState& modal_layer_state() {
  static auto* s = new ModalLayerState;
  return *s;
}

void modal_layer_clear(ModalLayer layer) {
  auto& s = modal_layer_state();
  if (s.reconciling.load()) return;
  const auto value = static_cast<uint8_t>(layer);
  uint8_t expected = value;
  if (!s.current.compare_exchange_strong(expected, 255)) return;
  const bool left = s.latch_left.exchange(false);
  const bool right = s.latch_right.exchange(false);
  s.transient_a.store(false);
  s.transient_b.store(false);
  s.generation.fetch_add(1);
  if (left || right)
    app::session_log_line(app::LogLevel::Info, "brutaloid",
                          "layer " + std::string(modal_layer_name(value)) +
                              " ended itself — session consumed (held Alts inert until released)");
}

}  // namespace quillon::keyboard
