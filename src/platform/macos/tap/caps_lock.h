// The Caps Lock lock state through the HID system service: one connection for
// the life of the process, reads and writes of the lock, and a 500 ms echo
// window so the flags-changed event that the system's own change produces is
// not taken for the user's key press. Any thread.
#pragma once

#include <cstdint>

namespace quillon::platform::macos {

inline constexpr uint64_t kCapsEchoWindowMs = 500;

// The connection handle, opened on first use; 0 when opening failed.
uint32_t iohid_connection_get();
bool caps_lock_live_state();
// Sets the lock; false (logged) when the service refuses, false silently
// without a connection.
bool caps_lock_state_revert(bool on);
void caps_lock_echo_arm(bool expected);
void caps_lock_echo_disarm();
// Consumes the echo window: true when one was armed, has not expired, and the
// event's lock state is the expected one.
bool caps_lock_echo_take(bool event_lock);
void caps_lock_toggle();

}  // namespace quillon::platform::macos
