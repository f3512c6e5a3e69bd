#include "platform/host/event_tap.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/clock.h"
#include "platform/host/permissions.h"
#include "platform/host/sim_desktop.h"

namespace quillon::platform::host {

class SimEventTap final : public EventTap {
 public:
  TapLocation location;
  TapOptions options;
  uint64_t mask;
  TapCallback callback;
  void* user_info;
  std::atomic<bool> enabled{false};
  std::atomic<bool> invalid{false};
  std::mutex mu;
  std::weak_ptr<RunLoop> loop;
};

namespace {

struct Chain {
  std::mutex mu;
  std::vector<std::shared_ptr<SimEventTap>> taps;  // chain order
  int fail_next = 0;
};

Chain& chain() {
  static Chain* c = new Chain;
  return *c;
}

bool is_keyboard_type(uint32_t type) {
  return type == kEventKeyDown || type == kEventKeyUp || type == kEventFlagsChanged;
}

// One callback invocation handed to a run loop, and its answer.
struct TapCall {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  EventRef result;
};

// The model's own tap behind a reference; null for another desktop's.
SimEventTap* sim_tap(const EventTapRef& tap) { return dynamic_cast<SimEventTap*>(tap.get()); }

}  // namespace

EventTapRef SimInput::tap_create(TapLocation location, TapPlacement placement, TapOptions options,
                             uint64_t mask, TapCallback callback, void* user_info) {
  auto& c = chain();
  std::lock_guard g(c.mu);
  if (c.fail_next > 0) {
    --c.fail_next;
    return nullptr;
  }
  // Listening needs Input Monitoring; changing or swallowing needs Accessibility.
  bool allowed = options == TapOptions::ListenOnly ? permissions_host().preflight_listen_event_access()
                                                   : permissions_host().ax_is_process_trusted();
  if (!allowed || !callback) return nullptr;
  auto tap = std::make_shared<SimEventTap>();
  tap->location = location;
  tap->options = options;
  tap->mask = mask;
  tap->callback = std::move(callback);
  tap->user_info = user_info;
  tap->enabled.store(true);
  // HID taps come before session taps; head insertion goes before the taps of
  // the same location, tail append after them.
  auto same_or_later = [&](const std::shared_ptr<SimEventTap>& t) { return t->location >= location; };
  auto later = [&](const std::shared_ptr<SimEventTap>& t) { return t->location > location; };
  auto it = placement == TapPlacement::HeadInsert
                ? std::find_if(c.taps.begin(), c.taps.end(), same_or_later)
                : std::find_if(c.taps.begin(), c.taps.end(), later);
  c.taps.insert(it, tap);
  return tap;
}

void SimInput::tap_add_to_run_loop(const EventTapRef& ref, const RunLoopRef& loop) {
  SimEventTap* tap = sim_tap(ref);
  if (!tap) return;
  std::lock_guard g(tap->mu);
  tap->loop = loop;
}

void SimInput::tap_enable(const EventTapRef& ref, bool enable) {
  if (SimEventTap* tap = sim_tap(ref)) tap->enabled.store(enable);
}

bool SimInput::tap_is_enabled(const EventTapRef& ref) {
  SimEventTap* tap = sim_tap(ref);
  return tap && tap->enabled.load() && !tap->invalid.load();
}

void SimInput::tap_invalidate(const EventTapRef& ref) {
  SimEventTap* tap = sim_tap(ref);
  if (!tap) return;
  tap->invalid.store(true);
  auto& c = chain();
  std::lock_guard g(c.mu);
  c.taps.erase(std::remove_if(c.taps.begin(), c.taps.end(), [tap](const auto& t) { return t.get() == tap; }),
               c.taps.end());
}

void event_taps_fail_next(int count) {
  std::lock_guard g(chain().mu);
  chain().fail_next = count;
}

size_t event_taps_live() {
  std::lock_guard g(chain().mu);
  return chain().taps.size();
}

EventRef event_taps_process(EventRef event) {
  std::vector<std::shared_ptr<SimEventTap>> taps;
  {
    std::lock_guard g(chain().mu);
    taps = chain().taps;
  }
  const uint32_t type = event->type();
  const bool blind = is_keyboard_type(type) && permissions_host().is_secure_event_input_enabled();
  for (const auto& tap : taps) {
    if (blind || tap->invalid.load() || !tap->enabled.load()) continue;
    if (type >= 64 || !((tap->mask >> type) & 1)) continue;
    RunLoopRef loop;
    {
      std::lock_guard g(tap->mu);
      loop = tap->loop.lock();
    }
    if (!loop) continue;
    if (tap->options == TapOptions::ListenOnly) {
      loop->perform([tap, event, type] { tap->callback(nullptr, type, event, tap->user_info); });
      continue;
    }
    auto call = std::make_shared<TapCall>();
    loop->perform([tap, event, type, call] {
      EventRef r = tap->callback(nullptr, type, event, tap->user_info);
      {
        std::lock_guard g(call->mu);
        call->result = std::move(r);
        call->done = true;
      }
      call->cv.notify_all();
    });
    core::Clock& clk = core::clock();
    std::unique_lock lk(call->mu);
    bool answered = clk.wait_until(lk, call->cv, clk.now() + kTapCallbackLimit,
                                   [&] { return call->done; });
    if (!answered) {
      // Too slow: the system disables the tap, tells its callback, and lets
      // the event through.
      lk.unlock();
      tap->enabled.store(false);
      loop->perform([tap] {
        auto note = std::make_shared<Event>();
        tap->callback(nullptr, kEventTapDisabledByTimeout, note, tap->user_info);
      });
      continue;
    }
    if (!call->result) return nullptr;
    event = call->result;
  }
  return event;
}

}  // namespace quillon::platform::host
