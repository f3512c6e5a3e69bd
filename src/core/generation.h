// Generation counters for debounced and superseded work: a poster takes a new
// generation with next(); the job acts only while is_current(its generation).
// Lock-free; any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace quillon::core {

class GenerationCounter {
 public:
  // Increments the counter and returns the new generation.
  uint64_t next() { return value_.fetch_add(1, std::memory_order_acq_rel) + 1; }
  uint64_t current() const { return value_.load(std::memory_order_acquire); }
  bool is_current(uint64_t generation) const { return current() == generation; }

 private:
  std::atomic<uint64_t> value_{0};
};

}  // namespace quillon::core
