// The process-wide values of the event taps: the two tap handles (written
// once by the tap thread), whether the taps are installed, the asynchronous
// mode depth and the counters, and the input pipeline's application handle
// (until start-up fills it, both tap callbacks pass every event unexamined).
// Any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/set_once.h"
#include "platform/host/event_tap.h"

namespace quillon::shell {
class App;
}

namespace quillon::platform::macos {

struct TapState {
  core::SetOnce<host::EventTapRef> active_tap;
  core::SetOnce<host::EventTapRef> listen_tap;
  std::atomic<bool> taps_installed{false};
  // 0: synchronous mode. Each dispatch timeout adds 1; the worker subtracts 1
  // when a timed-out event finally finishes.
  std::atomic<uint32_t> tap_async_depth{0};
  std::atomic<uint64_t> tap_async_passed{0};
  std::atomic<uint64_t> tap_timeout_total{0};
  std::atomic<uint64_t> tap_reenable_total{0};
};

TapState& tap_state();

// `hook_app_handle`: the application handle of the input pipeline.
core::SetOnce<shell::App*>& hook_app_handle();

}  // namespace quillon::platform::macos
