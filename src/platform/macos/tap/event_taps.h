// The two event taps and the thread "mac-tap" that owns them. The active tap
// (keys, flags, buttons) hands each event to the dispatch worker and, in
// synchronous mode, waits up to 200 ms for its decision to pass or swallow it;
// after a timeout it switches to asynchronous mode, in which every event
// passes at once until the worker has finished the timed-out events. The
// listen-only tap (moves, drags, wheel) never waits. Events carrying the
// system's marker pass unexamined. The thread re-enables disabled taps, checks
// them once a second and logs Secure Input changes.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/host/event.h"
#include "platform/host/event_tap.h"

namespace quillon::platform::macos {

inline constexpr uint64_t kActiveTapMask = 0x6001C1E;
inline constexpr uint64_t kListenTapMask = 0x84000E0;
inline constexpr auto kDispatchTimeout = std::chrono::milliseconds(200);

// Body of "mac-tap"; never returns.
[[noreturn]] void tap_thread_main();

// The callbacks (run on "mac-tap"); returning null swallows the event.
host::EventRef tap_dispatch_with_timeout(host::TapProxy proxy, uint32_t type, host::EventRef event,
                                         void* user_info);
host::EventRef tap_listen_only_callback(host::TapProxy proxy, uint32_t type, host::EventRef event,
                                        void* user_info);
void tap_reenable(const host::EventTapRef& tap, uint32_t type);

// True when the event's user data carries the system's marker.
bool event_is_marked(const host::Event& event);

}  // namespace quillon::platform::macos
