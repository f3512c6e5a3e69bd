// FirstUse<T>: a process-wide value created on its first access, from any
// thread, exactly once. The creator runs on the first thread that asks; other
// threads that ask meanwhile sleep until it is ready. The value guards its own
// content (callers take its lock), so the holder only hands out a reference.
// A creator that throws is a fatal error of the process.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

#include "core/panic.h"

namespace quillon::core {

template <class T>
class FirstUse {
 public:
  explicit FirstUse(std::function<T()> creator) : creator_(std::move(creator)) {}
  FirstUse(const FirstUse&) = delete;
  FirstUse& operator=(const FirstUse&) = delete;

  T& get() {
    for (;;) {
      int s = state_.load(std::memory_order_acquire);
      if (s == kReady) return *slot_;
      if (s == kNotStarted) {
        int expected = kNotStarted;
        if (state_.compare_exchange_strong(expected, kCreating, std::memory_order_acq_rel)) {
          auto creator = std::move(creator_);
          creator_ = nullptr;
          try {
            slot_.emplace(creator());
          } catch (const std::exception& e) {
            panic(e.what());
          }
          {
            std::lock_guard g(mu_);
            state_.store(kReady, std::memory_order_release);
          }
          cv_.notify_all();
          return *slot_;
        }
        continue;
      }
      std::unique_lock g(mu_);
      cv_.wait(g, [&] { return state_.load(std::memory_order_acquire) == kReady; });
    }
  }

  bool is_ready() const { return state_.load(std::memory_order_acquire) == kReady; }

 private:
  static constexpr int kNotStarted = 0, kCreating = 1, kReady = 2;
  std::atomic<int> state_{kNotStarted};
  std::function<T()> creator_;
  std::optional<T> slot_;
  std::mutex mu_;
  std::condition_variable cv_;
};

}  // namespace quillon::core
