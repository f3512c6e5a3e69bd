#include "platform/macos/tap/caps_lock.h"

#include <atomic>
#include <chrono>
#include <string>

#include "app/logger.h"
#include "core/clock.h"
#include "core/first_use.h"
#include "platform/host/caps_lock.h"

namespace quillon::platform::macos {

namespace {

std::atomic<bool> caps_echo_expected{false};
std::atomic<uint64_t> caps_echo_deadline_ms{0};

uint64_t now_ms() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   core::clock().utc_now().time_since_epoch())
                                   .count());
}

uint32_t iohid_connection_open() {
  uint32_t service = host::io_service_get_matching_service("IOHIDSystem");
  if (service == 0) return 0;
  uint32_t connection = 0;
  int32_t rc = host::io_service_open(service, host::kIOHIDParamConnectType, &connection);
  host::io_object_release(service);
  if (rc != host::kIOReturnSuccess) {
    app::session_log_line(app::LogLevel::Warn, "mac/tap",
                          "IOHIDSystem open failed (" + std::to_string(rc) + ") — Caps Lock state unknown");
    return 0;
  }
  return connection;
}

}  // namespace

uint32_t iohid_connection_get() {
  static core::FirstUse<uint32_t> iohid_connection(iohid_connection_open);
  return iohid_connection.get();
}

bool caps_lock_live_state() {
  uint32_t c = iohid_connection_get();
  if (c == 0) return false;
  bool state = false;
  return host::iohid_get_modifier_lock_state(c, host::kIOHIDCapsLockState, &state) ==
             host::kIOReturnSuccess &&
         state;
}

bool caps_lock_state_revert(bool on) {
  uint32_t c = iohid_connection_get();
  if (c == 0) return false;
  int32_t rc = host::iohid_set_modifier_lock_state(c, host::kIOHIDCapsLockState, on);
  if (rc != host::kIOReturnSuccess) {
    app::session_log_line(app::LogLevel::Warn, "mac/tap",
                          "Caps Lock revert failed (" + std::to_string(rc) + ")");
    return false;
  }
  return true;
}

void caps_lock_echo_arm(bool expected) {
  caps_echo_expected.store(expected);
  caps_echo_deadline_ms.store(now_ms() + kCapsEchoWindowMs);
}

void caps_lock_echo_disarm() { caps_echo_deadline_ms.store(0); }

bool caps_lock_echo_take(bool event_lock) {
  uint64_t deadline = caps_echo_deadline_ms.exchange(0);
  return deadline != 0 && now_ms() <= deadline && event_lock == caps_echo_expected.load();
}

void caps_lock_toggle() {
  bool target = !caps_lock_live_state();
  caps_lock_echo_arm(target);
  if (!caps_lock_state_revert(target)) caps_lock_echo_disarm();
}

}  // namespace quillon::platform::macos
