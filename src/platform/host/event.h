// Host model of a CoreGraphics event: its type, flags word, location, the
// numeric fields the platform layer reads and writes, and the Unicode string
// of a keyboard event. Events are shared, immutable-by-convention once posted;
// a tap callback may change the event it was handed before passing it on.
//
// Any thread may create and edit an event it owns.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/clock.h"

namespace quillon::platform::host {

// Event types (CGEventType numbers).
inline constexpr uint32_t kEventNull = 0;
inline constexpr uint32_t kEventLeftMouseDown = 1;
inline constexpr uint32_t kEventLeftMouseUp = 2;
inline constexpr uint32_t kEventRightMouseDown = 3;
inline constexpr uint32_t kEventRightMouseUp = 4;
inline constexpr uint32_t kEventMouseMoved = 5;
inline constexpr uint32_t kEventLeftMouseDragged = 6;
inline constexpr uint32_t kEventRightMouseDragged = 7;
inline constexpr uint32_t kEventKeyDown = 10;
inline constexpr uint32_t kEventKeyUp = 11;
inline constexpr uint32_t kEventFlagsChanged = 12;
inline constexpr uint32_t kEventScrollWheel = 22;
inline constexpr uint32_t kEventOtherMouseDown = 25;
inline constexpr uint32_t kEventOtherMouseUp = 26;
inline constexpr uint32_t kEventOtherMouseDragged = 27;
inline constexpr uint32_t kEventTapDisabledByTimeout = 0xFFFFFFFE;
inline constexpr uint32_t kEventTapDisabledByUserInput = 0xFFFFFFFF;

// Integer fields (CGEventField numbers).
inline constexpr uint32_t kFieldMouseButtonNumber = 3;
inline constexpr uint32_t kFieldMouseClickState = 1;
inline constexpr uint32_t kFieldKeyboardAutorepeat = 8;
inline constexpr uint32_t kFieldKeyboardKeycode = 9;
inline constexpr uint32_t kFieldKeyboardType = 10;
inline constexpr uint32_t kFieldScrollDeltaAxis1 = 11;
inline constexpr uint32_t kFieldScrollDeltaAxis2 = 12;
inline constexpr uint32_t kFieldScrollIsContinuous = 88;
inline constexpr uint32_t kFieldScrollPointDeltaAxis1 = 96;
inline constexpr uint32_t kFieldScrollPointDeltaAxis2 = 97;
inline constexpr uint32_t kFieldSourceUserData = 42;

// Flags word bits.
inline constexpr uint64_t kFlagCapsLock = 0x10000;
inline constexpr uint64_t kFlagShift = 0x20000;
inline constexpr uint64_t kFlagControl = 0x40000;
inline constexpr uint64_t kFlagOption = 0x80000;
inline constexpr uint64_t kFlagCommand = 0x100000;
inline constexpr uint64_t kFlagNumericPad = 0x200000;
inline constexpr uint64_t kFlagSecondaryFn = 0x800000;
// Device-dependent bits of the modifier keys.
inline constexpr uint64_t kDeviceLeftControl = 0x1;
inline constexpr uint64_t kDeviceLeftShift = 0x2;
inline constexpr uint64_t kDeviceRightShift = 0x4;
inline constexpr uint64_t kDeviceLeftCommand = 0x8;
inline constexpr uint64_t kDeviceRightCommand = 0x10;
inline constexpr uint64_t kDeviceLeftOption = 0x20;
inline constexpr uint64_t kDeviceRightOption = 0x40;
inline constexpr uint64_t kDeviceRightControl = 0x2000;

struct Point {
  double x = 0;
  double y = 0;
};

enum class ScrollUnit : uint32_t { Pixel = 0, Line = 1 };

class EventSource;
using EventSourceRef = std::shared_ptr<EventSource>;

class Event {
 public:
  uint32_t type() const { return type_; }
  void set_type(uint32_t t) { type_ = t; }
  uint64_t flags() const { return flags_; }
  void set_flags(uint64_t f) { flags_ = f; }
  Point location() const { return location_; }
  void set_location(Point p) { location_ = p; }
  // When the event happened (CGEventGetTimestamp, on the monotonic clock):
  // the moment of its creation, which for the keyboard's and the mouse's
  // events is the press, the release or the move itself. Unset (the clock's
  // epoch) on an event made without event_create*.
  core::SteadyTime timestamp() const { return timestamp_; }
  void set_timestamp(core::SteadyTime t) { timestamp_ = t; }

  // Fields that were never set read 0.
  int64_t integer_field(uint32_t field) const;
  void set_integer_field(uint32_t field, int64_t value);

  // Keyboard events: the characters the event stands for when set by the
  // poster (CGEventKeyboardSetUnicodeString); empty otherwise.
  const std::u16string& unicode_string() const { return unicode_; }
  void set_unicode_string(std::u16string s) { unicode_ = std::move(s); }

 private:
  uint32_t type_ = kEventNull;
  uint64_t flags_ = 0;
  Point location_;
  core::SteadyTime timestamp_{};
  std::map<uint32_t, int64_t> fields_;
  std::u16string unicode_;
};

using EventRef = std::shared_ptr<Event>;

// Creation, shaped like CGEventCreate*. Each returns null when creation fails
// (see events_fail_creation). `source` may be null.
EventRef event_create(const EventSourceRef& source);  // a null event at the cursor
EventRef event_create_keyboard(const EventSourceRef& source, uint16_t keycode, bool key_down);
EventRef event_create_mouse(const EventSourceRef& source, uint32_t type, Point location,
                            uint32_t button);
EventRef event_create_scroll_wheel(const EventSourceRef& source, ScrollUnit unit,
                                   int32_t wheel1, int32_t wheel2 = 0);

// Failure injection (tests): while on, every creation returns null.
void events_fail_creation(bool on);
// Failure injection (tests): the n-th creation from now returns null, once
// (0 cancels a planned failure).
void events_fail_nth_creation(uint64_t n);

}  // namespace quillon::platform::host
