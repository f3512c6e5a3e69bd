// Host model of CoreGraphics event sources and of the HID system state they
// read: which keys and mouse buttons are down, and where the pointer is. The
// HID state changes as events are posted at the HID level (by the host's own
// keyboard and mouse, or by a program), in the order they are processed.
//
// Any thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/host/event.h"

namespace quillon::platform::host {

enum class EventSourceState : int32_t { Private = -1, CombinedSession = 0, HIDSystem = 1 };

class EventSource {
 public:
  EventSource(EventSourceState state, uint32_t keyboard_type)
      : state_(state), keyboard_type_(keyboard_type) {}
  EventSourceState state() const { return state_; }
  // The value every event created from this source carries in field 42.
  int64_t user_data() const { return user_data_; }
  void set_user_data(int64_t v) { user_data_ = v; }
  uint32_t keyboard_type() const { return keyboard_type_; }

 private:
  EventSourceState state_;
  int64_t user_data_ = 0;
  uint32_t keyboard_type_;
};

// CGEventSourceCreate: null when creation fails (see event_sources_fail_creation).
EventSourceRef event_source_create(EventSourceState state);
void event_sources_fail_creation(bool on);
// Number of sources created so far (tests check that a shared source is reused).
uint64_t event_sources_created();

// CGEventSourceKeyState / CGEventSourceButtonState for the HID system state.
bool event_source_key_state(EventSourceState state, uint16_t keycode);
bool event_source_button_state(EventSourceState state, uint32_t button);

// The pointer's location in global display points.
Point hid_cursor_location();
void hid_cursor_set(Point p);

// Applies a posted event to the HID state (keys, buttons, pointer). Called by
// the posting pipeline for every event it processes.
void hid_state_apply(const Event& e);
// Releases every key and button (tests).
void hid_state_reset();

}  // namespace quillon::platform::host
