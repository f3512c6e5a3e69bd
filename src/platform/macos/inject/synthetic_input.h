// The system's own input: every event it posts comes from one event source
// with the HID-system state, carries `SyntheticEventMarker` in the high half of
// the event-source user-data field (and a running counter in the low half),
// and is posted at the HID level, so the event taps let it pass unrouted. Also
// the injecting-synthetic-input state the input pipeline reads. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/result.h"
#include "platform/host/event.h"

namespace quillon::platform::macos {

inline constexpr uint32_t kSyntheticEventMarker = 0x514C4E31;
inline constexpr char kEventCreationFailed[] = "CGEvent creation failed";

// The shared event source, created on first use (null while creation fails).
host::EventSourceRef synthetic_event_source();

// Stamps the marker and the next counter value, posts at the HID level.
core::Status post_marked_event(const host::EventRef& event);
// How many marked events this thread has posted (a delivery compares it
// before and after to know whether it changed anything).
uint64_t marked_posts_on_this_thread();
// A key down or up with the flags word set to exactly `flags`.
core::Status post_key_event(uint16_t keycode, bool down, uint64_t flags);
// A flags-changed event for the key code: key down when flags is not 0.
core::Status post_modifier_key_event(uint16_t keycode, uint64_t flags);

// The injecting-synthetic-input state: raised while at least one raiser
// (a SyntheticInputScope) is open, so two deliveries on different threads
// never lower it for each other. `active` and `since_ms` mirror the count for
// the router's lock-free reads.
struct SyntheticInputState {
  std::atomic<bool> active{false};
  std::atomic<uint64_t> since_ms{0};  // 0 when inactive
  // Set when the router should refresh the modifier-key indicator at its
  // next input event (the synthetic input ended, or held keys were withheld
  // from it); the router clears it there.
  std::atomic<bool> ended{false};
  std::atomic<uint32_t> raisers{0};
};
SyntheticInputState& synthetic_input_state();
// Asks for that refresh at the next input event.
inline void modifier_indicator_refresh_request() { synthetic_input_state().ended.store(true); }

// Raises the state for its lifetime (or until release()); the state falls
// only when the last open scope ends. Every raiser uses one.
class SyntheticInputScope {
 public:
  SyntheticInputScope();
  ~SyntheticInputScope() { release(); }
  void release();
  SyntheticInputScope(const SyntheticInputScope&) = delete;
  SyntheticInputScope& operator=(const SyntheticInputScope&) = delete;

 private:
  bool open_ = false;
  uint64_t epoch_ = 0;  // the force resets seen when it opened
};

// Lowers the state whatever scopes are open: the router's stuck-injection
// reset and start-up. Scopes still open end without lowering it again.
void inject_force_inactive();

// Pipeline state this layer touches: the lock over the pipeline's chord and
// key state (raising the synthetic-input state takes and releases it once) and
// the flag raised while right_release_escape posts its button release. They
// belong to the input pipeline, which sits above this layer.
std::mutex& hook_key_state_lock();
std::atomic<bool>& synthetic_right_release();

uint64_t unix_now_ms();

}  // namespace quillon::platform::macos
