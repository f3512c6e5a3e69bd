#include "core/wakeup.h"

#include "core/clock.h"

namespace quillon::core {

void Wakeup::notify() {
  // Taking the lock orders the change before a waiter's next look at it.
  { std::lock_guard g(mu_); }
  cv_.notify_all();
}

bool Wakeup::wait_for(std::chrono::nanoseconds d, const std::function<bool()>& pred) {
  std::unique_lock lk(mu_);
  return clock().wait_for(lk, cv_, d, pred);
}

}  // namespace quillon::core
