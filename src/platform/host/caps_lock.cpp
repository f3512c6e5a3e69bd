#include "platform/host/caps_lock.h"

#include <mutex>

#include "platform/host/event_post.h"
#include "platform/host/event_source.h"
#include "platform/host/sim_desktop.h"

namespace quillon::platform::host {

namespace {

constexpr uint32_t kHidSystemService = 0x1D01;
constexpr uint32_t kFirstConnection = 0x2E01;

struct CapsState {
  std::mutex mu;
  bool on = false;
  bool present = true;
  int32_t open_result = kIOReturnSuccess;
  int32_t set_result = kIOReturnSuccess;
  uint32_t next_connection = kFirstConnection;
  uint64_t calls = 0;
};

CapsState& caps() {
  static CapsState* s = new CapsState;
  return *s;
}

uint64_t post_lock_event(bool on, uint64_t held_flags) {
  auto e = event_create_keyboard(nullptr, 57, true);
  if (e) {
    e->set_type(kEventFlagsChanged);
    e->set_flags(held_flags | (on ? kFlagCapsLock : 0));
  }
  return event_post(TapLocation::HID, e);
}

bool valid_connection(uint32_t c) {
  return c >= kFirstConnection && c < caps().next_connection;
}

}  // namespace

uint32_t SimCapsLock::get_matching_service(const std::string& class_name) {
  std::lock_guard g(caps().mu);
  return class_name == "IOHIDSystem" && caps().present ? kHidSystemService : 0;
}

int32_t SimCapsLock::service_open(uint32_t service, uint32_t connect_type, uint32_t* connection) {
  std::lock_guard g(caps().mu);
  ++caps().calls;
  if (service != kHidSystemService || connect_type != kIOHIDParamConnectType || !connection) {
    return -536870206;  // kIOReturnBadArgument
  }
  if (caps().open_result != kIOReturnSuccess) return caps().open_result;
  *connection = caps().next_connection++;
  return kIOReturnSuccess;
}

void SimCapsLock::object_release(uint32_t) {}

int32_t SimCapsLock::get_modifier_lock_state(uint32_t connection, int selector, bool* state) {
  std::lock_guard g(caps().mu);
  ++caps().calls;
  if (!valid_connection(connection) || selector != kIOHIDCapsLockState || !state) {
    return -536870206;
  }
  *state = caps().on;
  return kIOReturnSuccess;
}

int32_t SimCapsLock::set_modifier_lock_state(uint32_t connection, int selector, bool state) {
  bool changed;
  {
    std::lock_guard g(caps().mu);
    ++caps().calls;
    if (!valid_connection(connection) || selector != kIOHIDCapsLockState) return -536870206;
    if (caps().set_result != kIOReturnSuccess) return caps().set_result;
    changed = caps().on != state;
    caps().on = state;
  }
  if (changed) post_lock_event(state, 0);
  return kIOReturnSuccess;
}

bool caps_lock_hid_state() {
  std::lock_guard g(caps().mu);
  return caps().on;
}

uint64_t caps_lock_key_toggle(uint64_t held_flags) {
  bool on;
  {
    std::lock_guard g(caps().mu);
    on = caps().on = !caps().on;
  }
  return post_lock_event(on, held_flags & ~kFlagCapsLock);
}

void caps_lock_fail_open(int32_t code) {
  std::lock_guard g(caps().mu);
  caps().open_result = code;
}

void caps_lock_fail_set(int32_t code) {
  std::lock_guard g(caps().mu);
  caps().set_result = code;
}

void caps_lock_service_present(bool present) {
  std::lock_guard g(caps().mu);
  caps().present = present;
}

uint64_t caps_lock_service_calls() {
  std::lock_guard g(caps().mu);
  return caps().calls;
}

void caps_lock_reset(bool on) {
  std::lock_guard g(caps().mu);
  caps().on = on;
  caps().open_result = caps().set_result = kIOReturnSuccess;
  caps().present = true;
}

}  // namespace quillon::platform::host
