#include "keyboard/command_layers.h"

#include "keyboard/modal_layer.h"

namespace quillon::keyboard {

std::atomic<uint8_t>& modal_layer_last_entered() { return modal_layer_state().entered; }

uint8_t command_layer_kind(std::string_view name) {
  if (name == "madness") return 1;
  if (name == "highlight") return 2;
  return 0;
}

bool command_layer_enabled(const settings::Settings& s, uint8_t kind) {
  switch (kind) {
    case 0: return s.powerUserNavEnabled;
    case 1: return s.madnessModeEnabled;
    case 2: return s.highlightModeEnabled;
    default: return false;
  }
}

}  // namespace quillon::keyboard
