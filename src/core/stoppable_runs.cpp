#include "core/stoppable_runs.h"

#include "core/clock.h"

namespace quillon::core {

uint64_t StoppableRuns::begin() {
  std::lock_guard g(mu_);
  ++running_;
  return generation_;
}

void StoppableRuns::end() {
  {
    std::lock_guard g(mu_);
    --running_;
  }
  changed_.notify_all();
}

uint64_t StoppableRuns::generation() {
  std::lock_guard g(mu_);
  return generation_;
}

bool StoppableRuns::pause(uint64_t generation, std::chrono::nanoseconds d) {
  std::unique_lock lk(mu_);
  return !clock().wait_for(lk, changed_, d, [&] { return generation_ != generation; });
}

void StoppableRuns::stop() {
  std::unique_lock lk(mu_);
  ++generation_;
  changed_.notify_all();
  changed_.wait(lk, [&] { return running_ == 0; });
}

}  // namespace quillon::core
