// A clock on which every wait ends at once: sleeping moves its time forward
// by the requested amount and records it, a timed wait whose condition does
// not hold jumps to its deadline. For tests that check which delays code
// asks for, and benchmarks that must not spend them. Any thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/clock.h"

namespace quillon::testing {

class InstantClock final : public core::Clock {
 public:
  explicit InstantClock(core::WallTime utc_start) : utc_start_(utc_start) {}

  core::SteadyTime now() override {
    std::lock_guard g(mu_);
    return core::SteadyTime{} + std::chrono::duration_cast<core::SteadyTime::duration>(offset_);
  }
  core::WallTime utc_now() override {
    std::lock_guard g(mu_);
    return utc_start_ + std::chrono::duration_cast<core::WallTime::duration>(offset_);
  }
  void sleep_for(std::chrono::nanoseconds d) override {
    std::lock_guard g(mu_);
    offset_ += d;
    sleeps_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d));
    sleepers_.push_back(std::this_thread::get_id());
  }
  bool wait_until(std::unique_lock<std::mutex>&, std::condition_variable&, core::SteadyTime deadline,
                  const std::function<bool()>& pred) override {
    if (pred()) return true;
    std::lock_guard g(mu_);
    auto target = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
    waits_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(std::max(target - offset_, target.zero())));
    waiters_.push_back(std::this_thread::get_id());
    if (target > offset_) offset_ = target;
    return false;
  }

  // The sleeps asked for so far, in order.
  std::vector<std::chrono::milliseconds> sleeps() const {
    std::lock_guard g(mu_);
    return sleeps_;
  }
  // Only those asked for by the calling thread (background threads that
  // share the clock left out).
  std::vector<std::chrono::milliseconds> sleeps_of_this_thread() const {
    std::lock_guard g(mu_);
    std::vector<std::chrono::milliseconds> out;
    for (size_t i = 0; i < sleeps_.size(); ++i)
      if (sleepers_[i] == std::this_thread::get_id()) out.push_back(sleeps_[i]);
    return out;
  }
  // The timed waits the calling thread ran to their deadline, in order.
  std::vector<std::chrono::milliseconds> waits_of_this_thread() const {
    std::lock_guard g(mu_);
    std::vector<std::chrono::milliseconds> out;
    for (size_t i = 0; i < waits_.size(); ++i)
      if (waiters_[i] == std::this_thread::get_id()) out.push_back(waits_[i]);
    return out;
  }
  void clear_sleeps() {
    std::lock_guard g(mu_);
    sleeps_.clear();
    sleepers_.clear();
  }
  void advance(std::chrono::nanoseconds d) {
    std::lock_guard g(mu_);
    offset_ += d;
  }

 private:
  mutable std::mutex mu_;
  core::WallTime utc_start_;
  std::chrono::nanoseconds offset_{0};
  std::vector<std::chrono::milliseconds> sleeps_;
  std::vector<std::thread::id> sleepers_;
  std::vector<std::chrono::milliseconds> waits_;
  std::vector<std::thread::id> waiters_;
};

}  // namespace quillon::testing
