// The command layers by name and their enabling settings: 0 power-user
// navigation, 1 modal editing ("madness"), 2 highlight. Pure; any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "settings/settings.h"

namespace quillon::keyboard {

uint8_t command_layer_kind(std::string_view name);
bool command_layer_enabled(const settings::Settings& s, uint8_t kind);

}  // namespace quillon::keyboard
