// The key timing table: the 16 newest key presses with when each was
// received, got the state lock and was routed, which the expansion timing
// line ties an expansion to. Any thread; its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/clock.h"

namespace quillon::keyboard {

struct KeyTimingRecord {
  std::optional<core::SteadyTime> locked_at, routed_at;
  uint64_t seq = 0;
  uint64_t event_ms = 0;
  double wall_ms = 0;
  core::SteadyTime received_at{};
};
inline constexpr size_t kKeyTimingCapacity = 16;
uint64_t key_timing_begin(uint64_t event_ms, double wall_ms, core::SteadyTime received_at);
void key_timing_set_locked(uint64_t seq, core::SteadyTime at);
void key_timing_set_routed(uint64_t seq, core::SteadyTime at);
std::vector<KeyTimingRecord> key_timing_records();

}  // namespace quillon::keyboard
