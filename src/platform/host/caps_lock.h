// Host model of the Caps Lock lock state as IOKit's HID system service
// exposes it (IOServiceGetMatchingService("IOHIDSystem"), IOServiceOpen,
// IOHIDGet/SetModifierLockState), with failure injection. A change of the
// lock state, by the keyboard's Caps Lock key or by a program, makes the
// system post a flags-changed event for key code 57 with the lock flag as it
// now stands. Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace quillon::platform::host {

inline constexpr int32_t kIOReturnSuccess = 0;
inline constexpr int32_t kIOReturnNotPermitted = -536870174;  // 0xE00002E2
inline constexpr int kIOHIDCapsLockState = 1;
inline constexpr uint32_t kIOHIDParamConnectType = 1;

// 0 when no such service exists.
uint32_t io_service_get_matching_service(const std::string& class_name);
int32_t io_service_open(uint32_t service, uint32_t connect_type, uint32_t* connection);
void io_object_release(uint32_t object);
int32_t iohid_get_modifier_lock_state(uint32_t connection, int selector, bool* state);
int32_t iohid_set_modifier_lock_state(uint32_t connection, int selector, bool state);

// The lock state as the hardware keeps it.
bool caps_lock_hid_state();
// Toggles the lock as the keyboard's Caps Lock key does: posts the event with
// the lock flag and `held_flags` (the other modifiers); returns its ticket.
uint64_t caps_lock_key_toggle(uint64_t held_flags = 0);

// Failure injection and inspection (tests): result codes for open and set
// (kIOReturnSuccess = no failure), whether the service exists, and the number
// of calls that reached the service.
void caps_lock_fail_open(int32_t code);
void caps_lock_fail_set(int32_t code);
void caps_lock_service_present(bool present);
uint64_t caps_lock_service_calls();
void caps_lock_reset(bool on = false);

}  // namespace quillon::platform::host
