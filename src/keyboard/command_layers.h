// The command layers by name and their enabling settings: 0 power-user
// navigation, 1 modal editing ("madness"), 2 highlight. Pure; any thread.
#pragma once

#include <atomic>

#include <cstdint>
#include <string_view>

#include "settings/settings.h"

namespace quillon::keyboard {

uint8_t command_layer_kind(std::string_view name);

// The modal layer entered most recently (0 power-user navigation, 1 modal
// editing, 2 highlight, 255 none), written by each mode's entry; the key
// layers try that mode first. The byte is the modal layer state's `entered`.
std::atomic<uint8_t>& modal_layer_last_entered();
bool command_layer_enabled(const settings::Settings& s, uint8_t kind);

}  // namespace quillon::keyboard
