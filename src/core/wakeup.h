// A place to wait, on the clock, for a state kept elsewhere (atomics such as a
// running flag or a generation) to change: the side that changes the state
// calls notify() afterwards, and a waiter wakes at once instead of at its
// next poll. A stop that asks a job to end and then waits for it uses one, so
// neither side sleeps out a delay. Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace quillon::core {

class Wakeup {
 public:
  // Wakes every waiter (after the state it watches has changed).
  void notify();
  // Waits until pred() holds or `d` has passed on core::clock(); answers pred().
  bool wait_for(std::chrono::nanoseconds d, const std::function<bool()>& pred);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
};

}  // namespace quillon::core
