#include "platform/host/event_source.h"

#include <atomic>
#include <bitset>
#include <mutex>

#include "platform/host/keyboard_layout.h"
#include "platform/host/sim_desktop.h"

namespace quillon::platform::host {

namespace {
std::atomic<bool> g_fail{false};
std::atomic<uint64_t> g_created{0};

struct HidState {
  std::mutex mu;
  std::bitset<128> keys;
  std::bitset<32> buttons;
  Point cursor{960, 540};
};

HidState& hid() {
  static HidState* s = new HidState;
  return *s;
}

// Which modifier key a flags-changed event with this key code concerns, and
// the device bit that says it is down.
uint64_t device_bit_for_keycode(uint16_t keycode) {
  switch (keycode) {
    case 54: return kDeviceRightCommand;
    case 55: return kDeviceLeftCommand;
    case 56: return kDeviceLeftShift;
    case 58: return kDeviceLeftOption;
    case 59: return kDeviceLeftControl;
    case 60: return kDeviceRightShift;
    case 61: return kDeviceRightOption;
    case 62: return kDeviceRightControl;
    default: return 0;
  }
}

uint64_t generic_flag_for_keycode(uint16_t keycode) {
  switch (keycode) {
    case 54: case 55: return kFlagCommand;
    case 56: case 60: return kFlagShift;
    case 58: case 61: return kFlagOption;
    case 59: case 62: return kFlagControl;
    case 63: return kFlagSecondaryFn;
    default: return 0;
  }
}
}  // namespace

EventSourceRef SimInput::source_create(EventSourceState state) {
  if (g_fail.load()) return nullptr;
  g_created.fetch_add(1);
  return std::make_shared<EventSource>(state, keyboard_hardware_type());
}

void event_sources_fail_creation(bool on) { g_fail.store(on); }
uint64_t event_sources_created() { return g_created.load(); }

bool SimInput::source_key_state(EventSourceState, uint16_t keycode) {
  if (keycode >= 128) return false;
  std::lock_guard g(hid().mu);
  return hid().keys.test(keycode);
}

bool SimInput::source_button_state(EventSourceState, uint32_t button) {
  if (button >= 32) return false;
  std::lock_guard g(hid().mu);
  return hid().buttons.test(button);
}

Point SimInput::cursor_location() {
  std::lock_guard g(hid().mu);
  return hid().cursor;
}

void hid_cursor_set(Point p) {
  std::lock_guard g(hid().mu);
  hid().cursor = p;
}

void hid_state_apply(const Event& e) {
  std::lock_guard g(hid().mu);
  auto& s = hid();
  uint16_t keycode = static_cast<uint16_t>(e.integer_field(kFieldKeyboardKeycode));
  switch (e.type()) {
    case kEventKeyDown:
    case kEventKeyUp:
      if (keycode < 128) s.keys.set(keycode, e.type() == kEventKeyDown);
      break;
    case kEventFlagsChanged: {
      if (keycode >= 128 || keycode == 57) break;  // Caps Lock is a lock, not a held key
      uint64_t dev = device_bit_for_keycode(keycode);
      bool down = (dev && (e.flags() & 0x207F)) ? (e.flags() & dev) != 0
                                                : (e.flags() & generic_flag_for_keycode(keycode)) != 0;
      s.keys.set(keycode, down);
      break;
    }
    case kEventLeftMouseDown: s.buttons.set(0); s.cursor = e.location(); break;
    case kEventLeftMouseUp: s.buttons.reset(0); s.cursor = e.location(); break;
    case kEventRightMouseDown: s.buttons.set(1); s.cursor = e.location(); break;
    case kEventRightMouseUp: s.buttons.reset(1); s.cursor = e.location(); break;
    case kEventOtherMouseDown:
    case kEventOtherMouseUp: {
      auto b = e.integer_field(kFieldMouseButtonNumber);
      if (b >= 0 && b < 32) s.buttons.set(static_cast<size_t>(b), e.type() == kEventOtherMouseDown);
      s.cursor = e.location();
      break;
    }
    case kEventMouseMoved:
    case kEventLeftMouseDragged:
    case kEventRightMouseDragged:
    case kEventOtherMouseDragged:
      s.cursor = e.location();
      break;
    default:
      break;
  }
}

void hid_state_reset() {
  std::lock_guard g(hid().mu);
  hid().keys.reset();
  hid().buttons.reset();
}

}  // namespace quillon::platform::host
