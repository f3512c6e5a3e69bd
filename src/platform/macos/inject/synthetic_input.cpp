#include "platform/macos/inject/synthetic_input.h"

#include <chrono>

#include "core/clock.h"
#include "platform/host/event_post.h"
#include "platform/host/event_source.h"

namespace quillon::platform::macos {

namespace {
std::atomic<uint32_t> g_counter{0};
}

uint64_t unix_now_ms() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   core::clock().utc_now().time_since_epoch())
                                   .count());
}

host::EventSourceRef synthetic_event_source() {
  static std::mutex mu;
  static host::EventSourceRef source;
  std::lock_guard g(mu);
  if (!source) source = host::event_source_create(host::EventSourceState::HIDSystem);
  return source;
}

core::Status post_marked_event(const host::EventRef& event) {
  if (!event) return core::err(kEventCreationFailed);
  uint32_t n = g_counter.fetch_add(1);
  uint64_t data = (uint64_t{kSyntheticEventMarker} << 32) | n;
  event->set_integer_field(host::kFieldSourceUserData, static_cast<int64_t>(data));
  host::event_post(host::TapLocation::HID, event);
  return {};
}

core::Status post_key_event(uint16_t keycode, bool down, uint64_t flags) {
  auto e = host::event_create_keyboard(synthetic_event_source(), keycode, down);
  if (e) e->set_flags(flags);
  return post_marked_event(e);
}

core::Status post_modifier_key_event(uint16_t keycode, uint64_t flags) {
  auto e = host::event_create_keyboard(synthetic_event_source(), keycode, flags != 0);
  if (e) {
    e->set_type(host::kEventFlagsChanged);
    e->set_flags(flags);
  }
  return post_marked_event(e);
}

SyntheticInputState& synthetic_input_state() {
  static auto* s = new SyntheticInputState;
  return *s;
}

std::mutex& hook_key_state_lock() {
  static auto* mu = new std::mutex;
  return *mu;
}

std::atomic<bool>& synthetic_right_release() {
  static std::atomic<bool> flag{false};
  return flag;
}

void inject_set_active(bool active) {
  auto& s = synthetic_input_state();
  bool previous = s.active.exchange(active);
  if (!active) {
    s.since_ms.store(0);
    if (previous) s.ended.store(true);
    return;
  }
  if (!previous) {
    s.since_ms.store(unix_now_ms());
    // Wait for a pipeline step that holds the key state to finish.
    std::lock_guard g(hook_key_state_lock());
  }
}

}  // namespace quillon::platform::macos
