#include "keyboard/hook_state.h"

#include <deque>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "keyboard/accent_hold.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/indicators.h"
#include "platform/macos/inject/synthetic_input.h"

namespace quillon::keyboard {

namespace {

std::atomic<HookShared*> g_shared{nullptr};
std::mutex g_start_lock;

struct TraceRing {
  bool active = false;
  Instant start{};
  std::vector<std::pair<const char*, Instant>> marks;
};
thread_local TraceRing t_trace;
inline constexpr size_t kTraceMaxMarks = 64;

std::mutex g_timing_lock;
std::deque<KeyTimingRecord> g_timing;
std::atomic<uint64_t> g_key_counter{0};

double ms_between(Instant a, Instant b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

}  // namespace

HookShared* hook_shared() { return g_shared.load(std::memory_order_acquire); }

core::Status keyboard_listener_start() {
  std::lock_guard lk(g_start_lock);
  if (!g_shared.load()) g_shared.store(new HookShared(), std::memory_order_release);
  return hook_worker_pool_start();
}

void hook_state_reset_for_testing() {
  if (auto* s = hook_shared()) {
    std::lock_guard lk(s->lock);
    s->state = HookState{};
    s->flags.popup_visible = false;
    s->flags.context_menu_override = false;
    s->flags.pass_next_backspace = false;
  }
  inverter_active() = false;
}

void hook_trace_begin() {
  t_trace.active = true;
  t_trace.start = core::clock().now();
  t_trace.marks.clear();
  t_trace.marks.reserve(16);
}

void hook_trace_mark(const char* label) {
  if (!t_trace.active || t_trace.marks.size() >= kTraceMaxMarks) return;
  t_trace.marks.emplace_back(label, core::clock().now());
}

HookTrace hook_trace_end() {
  HookTrace t;
  auto now = core::clock().now();
  if (!t_trace.active) return t;
  Instant prev = t_trace.start;
  for (auto& [label, at] : t_trace.marks) {
    fmt::format_to(std::back_inserter(t.steps), "{}:{:.1f},", label, ms_between(prev, at));
    prev = at;
  }
  fmt::format_to(std::back_inserter(t.steps), "end:{:.1f}", ms_between(prev, now));
  t.total_ms = ms_between(t_trace.start, now);
  t_trace.active = false;
  t_trace.marks.clear();
  return t;
}

uint64_t key_timing_begin(uint64_t event_ms, double wall_ms, Instant received_at) {
  uint64_t seq = g_key_counter.fetch_add(1) + 1;
  std::lock_guard lk(g_timing_lock);
  while (g_timing.size() >= kKeyTimingCapacity) g_timing.pop_front();
  g_timing.push_back({std::nullopt, std::nullopt, seq, event_ms, wall_ms, received_at});
  return seq;
}

void key_timing_set_locked(uint64_t seq, Instant at) {
  std::lock_guard lk(g_timing_lock);
  for (auto it = g_timing.rbegin(); it != g_timing.rend(); ++it)
    if (it->seq == seq) {
      it->locked_at = at;
      return;
    }
}

void key_timing_set_routed(uint64_t seq, Instant at) {
  std::lock_guard lk(g_timing_lock);
  for (auto it = g_timing.rbegin(); it != g_timing.rend(); ++it)
    if (it->seq == seq) {
      it->routed_at = at;
      return;
    }
}

std::vector<KeyTimingRecord> key_timing_records() {
  std::lock_guard lk(g_timing_lock);
  return {g_timing.begin(), g_timing.end()};
}

std::atomic<bool>& inverter_active() {
  static std::atomic<bool> a{false};
  return a;
}

bool in_routing_pass() { return t_trace.active; }

bool injecting() { return platform::macos::synthetic_input_state().active.load(); }

void reset_transient_input_state() {
  // Pending timers give up: the accent hold's generation moves on.
  accent_generation().fetch_add(1);
  inverter_active() = false;
  accent_replaced() = false;
  accent_hold_record(std::nullopt, false);
  auto* s = hook_shared();
  if (!s) return;
  // Inside a routing pass (the genius trigger) this thread already holds the
  // state lock; any other caller takes it.
  std::unique_lock<std::mutex> lk;
  if (!in_routing_pass()) lk = std::unique_lock(s->lock);
  HookState& st = s->state;
  st.ctrl_held = st.alt_held = st.shift_held = st.cmd_held = st.space_held = false;
  st.modifier_at.reset();
  if (lk.owns_lock()) lk.unlock();
  tab_eol_indicator_reset();
}

}  // namespace quillon::keyboard
