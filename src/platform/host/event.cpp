#include "platform/host/event.h"

#include <atomic>

#include "core/clock.h"
#include "platform/host/event_source.h"

namespace quillon::platform::host {

namespace {
std::atomic<bool> g_fail_creation{false};
// Creations still to succeed before the one that fails (0: none planned).
std::atomic<uint64_t> g_fail_countdown{0};

EventRef make_event(const EventSourceRef& source) {
  if (g_fail_creation.load()) return nullptr;
  for (uint64_t n = g_fail_countdown.load(); n != 0;) {
    if (g_fail_countdown.compare_exchange_weak(n, n - 1)) {
      if (n == 1) return nullptr;
      break;
    }
  }
  auto e = std::make_shared<Event>();
  e->set_timestamp(core::clock().now());
  if (source) e->set_integer_field(kFieldSourceUserData, source->user_data());
  return e;
}
}  // namespace

int64_t Event::integer_field(uint32_t field) const {
  auto it = fields_.find(field);
  return it == fields_.end() ? 0 : it->second;
}

void Event::set_integer_field(uint32_t field, int64_t value) { fields_[field] = value; }

EventRef event_create(const EventSourceRef& source) {
  auto e = make_event(source);
  if (e) e->set_location(hid_cursor_location());
  return e;
}

EventRef event_create_keyboard(const EventSourceRef& source, uint16_t keycode, bool key_down) {
  auto e = make_event(source);
  if (!e) return e;
  e->set_type(key_down ? kEventKeyDown : kEventKeyUp);
  e->set_integer_field(kFieldKeyboardKeycode, keycode);
  e->set_integer_field(kFieldKeyboardType, source ? source->keyboard_type() : 0);
  e->set_location(hid_cursor_location());
  return e;
}

EventRef event_create_mouse(const EventSourceRef& source, uint32_t type, Point location,
                            uint32_t button) {
  auto e = make_event(source);
  if (!e) return e;
  e->set_type(type);
  e->set_location(location);
  e->set_integer_field(kFieldMouseButtonNumber, button);
  return e;
}

EventRef event_create_scroll_wheel(const EventSourceRef& source, ScrollUnit unit, int32_t wheel1,
                                   int32_t wheel2) {
  auto e = make_event(source);
  if (!e) return e;
  e->set_type(kEventScrollWheel);
  e->set_location(hid_cursor_location());
  // Line deltas are what a wheel reports; pixel-unit events carry the pixel
  // amount and the line delta derived from it (10 pixels a line).
  int64_t l1 = unit == ScrollUnit::Line ? wheel1 : wheel1 / 10;
  int64_t l2 = unit == ScrollUnit::Line ? wheel2 : wheel2 / 10;
  e->set_integer_field(kFieldScrollDeltaAxis1, l1);
  e->set_integer_field(kFieldScrollDeltaAxis2, l2);
  e->set_integer_field(kFieldScrollIsContinuous, unit == ScrollUnit::Pixel ? 1 : 0);
  if (unit == ScrollUnit::Pixel) {
    e->set_integer_field(kFieldScrollPointDeltaAxis1, wheel1);
    e->set_integer_field(kFieldScrollPointDeltaAxis2, wheel2);
  }
  return e;
}

void events_fail_creation(bool on) { g_fail_creation.store(on); }
void events_fail_nth_creation(uint64_t n) { g_fail_countdown.store(n); }

}  // namespace quillon::platform::host
