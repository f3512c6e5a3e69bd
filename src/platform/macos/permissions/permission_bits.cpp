#include "platform/macos/permissions/permission_bits.h"


#include <nlohmann/json.hpp>

#include "platform/host/desktop.h"
#include "platform/macos/tap/tap_state.h"

namespace quillon::platform::macos {
uint32_t mac_permission_bits() {
  const host::PermissionService& p = host::desktop().permissions();
  uint32_t bits = 0;
  if (p.ax_is_process_trusted()) bits |= 1u;
  if (p.preflight_listen_event_access()) bits |= 1u << 8;
  if (tap_state().taps_installed.load()) bits |= 1u << 16;
  if (p.is_secure_event_input_enabled()) bits |= 1u << 24;
  return bits;
}

nlohmann::ordered_json permission_status_from_bits(uint32_t bits) {
  nlohmann::ordered_json status;
  status["accessibility"] = (bits & 0xFF) != 0;
  status["inputMonitoring"] = ((bits >> 8) & 0xFF) != 0;
  status["tapRunning"] = ((bits >> 16) & 0xFF) != 0;
  status["secureInput"] = ((bits >> 24) & 0xFF) != 0;
  return status;
}

}  // namespace quillon::platform::macos
