// Host model of CoreGraphics event taps (CGEventTapCreate and friends). A tap
// sees the posted events whose type is in its mask, in chain order (taps at
// the HID location before session taps; within a location, head-inserted taps
// first). Its callback runs on the run loop it was added to; an active tap's
// callback may change or swallow the event (return null), a listen-only tap's
// answer is ignored and nobody waits for it. A callback that does not answer
// within kTapCallbackLimit gets its tap disabled and later receives
// kEventTapDisabledByTimeout; the event passes meanwhile.
//
// Creation needs Accessibility trust (active taps) or listen-event access
// (listen-only taps), as on the real system. Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/host/event.h"
#include "platform/host/run_loop.h"

namespace quillon::platform::host {

enum class TapLocation : uint32_t { HID = 0, Session = 1, AnnotatedSession = 2 };
enum class TapPlacement : uint32_t { HeadInsert = 0, TailAppend = 1 };
enum class TapOptions : uint32_t { Default = 0, ListenOnly = 1 };

using TapProxy = void*;
using TapCallback = std::function<EventRef(TapProxy proxy, uint32_t type, EventRef event,
                                           void* user_info)>;

inline constexpr std::chrono::milliseconds kTapCallbackLimit{1000};

// A tap as a desktop made it; only that desktop reads it.
class EventTap {
 public:
  virtual ~EventTap() = default;
};
using EventTapRef = std::shared_ptr<EventTap>;

// Null when creation is refused (no access, or injected failure).
EventTapRef event_tap_create(TapLocation location, TapPlacement placement, TapOptions options,
                             uint64_t mask, TapCallback callback, void* user_info);
// CFMachPortCreateRunLoopSource + CFRunLoopAddSource (common modes).
void event_tap_add_to_run_loop(const EventTapRef& tap, const RunLoopRef& loop);
void event_tap_enable(const EventTapRef& tap, bool enable);
bool event_tap_is_enabled(const EventTapRef& tap);
// Removes the tap from the chain for good (CFMachPortInvalidate).
void event_tap_invalidate(const EventTapRef& tap);

// Failure injection: the next `count` creations fail.
void event_taps_fail_next(int count);
// Number of live taps in the chain (tests).
size_t event_taps_live();

// The keys the tap may swallow now, as the platform layer knows them (macOS
// virtual key codes). A desktop whose tap must claim a key before it is
// pressed (a passive grab) claims these and lets every other key pass
// without asking the tap; a desktop whose tap sees every key ignores it.
struct SwallowableKeys {
  // Every key: a mode that takes the whole keyboard is on.
  bool all = false;
  // Sorted, no repeats.
  std::vector<uint16_t> keycodes;
  bool operator==(const SwallowableKeys&) const = default;
};

// Tells the desktop which keys the active taps may swallow from now on (the
// platform layer calls it whenever that changes).
void event_taps_set_swallowable_keys(const SwallowableKeys& keys);

// Used by the posting pipeline: offers the event to every tap in chain order.
// Returns the event to deliver, or null when a tap swallowed it.
EventRef event_taps_process(EventRef event);

}  // namespace quillon::platform::host
