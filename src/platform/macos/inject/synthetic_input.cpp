#include "platform/macos/inject/synthetic_input.h"

#include <chrono>

#include "core/clock.h"
#include "platform/host/event_post.h"
#include "platform/host/event_source.h"

namespace quillon::platform::macos {

namespace {
std::atomic<uint32_t> synthetic_event_counter{0};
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

namespace {
thread_local uint64_t t_marked_posts = 0;
}  // namespace

uint64_t marked_posts_on_this_thread() { return t_marked_posts; }

core::Status post_marked_event(const host::EventRef& event) {
  if (!event) return core::err(kEventCreationFailed);
  ++t_marked_posts;
  uint32_t n = synthetic_event_counter.fetch_add(1);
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

namespace {

// Serialises the count's transitions with the mirrored flag.
std::mutex& transition_lock() {
  static auto* mu = new std::mutex;
  return *mu;
}

// The epoch of force resets: a scope opened before one does not count down.
std::atomic<uint64_t> g_epoch{0};

}  // namespace

SyntheticInputScope::SyntheticInputScope() {
  auto& s = synthetic_input_state();
  bool first = false;
  {
    std::lock_guard g(transition_lock());
    first = s.raisers.fetch_add(1) == 0;
    if (first) {
      s.active.store(true);
      s.since_ms.store(unix_now_ms());
    }
    epoch_ = g_epoch.load();
  }
  open_ = true;
  // Wait for a pipeline step that holds the key state to finish.
  if (first) std::lock_guard k(hook_key_state_lock());
}

void SyntheticInputScope::release() {
  if (!open_) return;
  open_ = false;
  auto& s = synthetic_input_state();
  std::lock_guard g(transition_lock());
  if (epoch_ != g_epoch.load()) return;  // a force reset already counted it out
  if (s.raisers.fetch_sub(1) == 1) {
    s.active.store(false);
    s.since_ms.store(0);
    s.ended.store(true);
  }
}

void inject_force_inactive() {
  auto& s = synthetic_input_state();
  std::lock_guard g(transition_lock());
  g_epoch.fetch_add(1);
  s.raisers.store(0);
  bool previous = s.active.exchange(false);
  s.since_ms.store(0);
  if (previous) s.ended.store(true);
}

}  // namespace quillon::platform::macos
