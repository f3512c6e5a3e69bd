// The permission state as one word and as the front end's status record.
// Bits 0-7 Accessibility trust, 8-15 listen-event access, 16-23 whether the
// event taps are installed, 24-31 Secure Event Input; each byte 0 or 1.
// Any thread; no side effects.
#pragma once

#include <cstdint>
#include <functional>

#include <nlohmann/json_fwd.hpp>

namespace quillon::platform::macos {

uint32_t mac_permission_bits();

// `PermissionStatus`: {accessibility, inputMonitoring, tapRunning, secureInput}
// in this order, from the four bytes of the word.
nlohmann::ordered_json permission_status_from_bits(uint32_t bits);

}  // namespace quillon::platform::macos
