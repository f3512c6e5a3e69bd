#include "keyboard/key_timing.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace quillon::keyboard {

namespace {
std::mutex g_timing_lock;
std::deque<KeyTimingRecord> g_timing;
std::atomic<uint64_t> g_key_counter{0};
}  // namespace

uint64_t key_timing_begin(uint64_t event_ms, double wall_ms, core::SteadyTime received_at) {
  uint64_t seq = g_key_counter.fetch_add(1) + 1;
  std::lock_guard lk(g_timing_lock);
  while (g_timing.size() >= kKeyTimingCapacity) g_timing.pop_front();
  g_timing.push_back({std::nullopt, std::nullopt, seq, event_ms, wall_ms, received_at});
  return seq;
}

void key_timing_set_locked(uint64_t seq, core::SteadyTime at) {
  std::lock_guard lk(g_timing_lock);
  for (auto it = g_timing.rbegin(); it != g_timing.rend(); ++it)
    if (it->seq == seq) {
      it->locked_at = at;
      return;
    }
}

void key_timing_set_routed(uint64_t seq, core::SteadyTime at) {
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

}  // namespace quillon::keyboard
