// The dispatch worker, body of the thread "mac-tap-dispatch": takes every
// event the taps put on the channel, in order, turns it into a HookEvent and
// hands it to the input pipeline's router, writes the router's decision into
// the event's slot for the waiting tap callback, and ends asynchronous tap
// mode when it has caught up. On the way it keeps the pipeline's view of the
// held modifiers, the synthetic modifiers and the Caps Lock state in step with
// the real keyboard, and drives the completion popup's hover feedback.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/macos/tap/hook_event.h"
#include "platform/macos/tap/tap_channel.h"

namespace quillon::platform::macos {

// The router: true when the event must be blocked. Start-up passes the input
// pipeline's `hook_sidecar_dispatch`.
using HookRouter = std::function<bool(const HookEvent&)>;

inline constexpr auto kSlowDispatch = std::chrono::milliseconds(100);

// Returns when every sender of the channel is gone.
void tap_dispatch_worker(TapReceiver receiver, HookRouter route);

// Routes the presses and releases that bring the pipeline's view of the held
// modifiers in line with an event's flags, as happened at `happened` (the
// event's own time; the epoch when unknown).
void modifier_state_reconcile(uint64_t flags, const HookRouter& route, core::SteadyTime happened = {});

// True while an autorepeat key event is being routed.
std::atomic<bool>& key_event_is_autorepeat();

struct DispatchCounters {
  std::atomic<uint64_t> keydown_total{0};
  std::atomic<uint64_t> keydown_blocked_total{0};
};
DispatchCounters& dispatch_counters();

}  // namespace quillon::platform::macos
