// The delivery pipelines' timed work after a delivery returned: the
// pasteboard restores and the paste watches. One long-lived thread,
// "delivery", runs each task once its delay on the clock has passed, in the
// order of their times (ties in the order they were handed in), so a paste
// starts no thread of its own inside the input hold.
//
// The thread starts with the first task and ends at stop(): the account's
// stop step (a sign-out, a user switch) and the exit call it. There the
// waits of the tasks still pending end at once and they run in their order
// (a restore still gives the person's pasteboard back), then the thread is
// joined; a task handed in later starts it again. Any thread; a task must not
// wait for the worker (idle, stop).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "core/thread.h"

namespace quillon::expansion {

class DeliveryWorker {
 public:
  DeliveryWorker() = default;
  ~DeliveryWorker() { stop(); }
  DeliveryWorker(const DeliveryWorker&) = delete;
  DeliveryWorker& operator=(const DeliveryWorker&) = delete;

  // Runs `task` on the worker once `delay` has passed; the system's reason
  // when the thread cannot start (the task is dropped then).
  core::Status run_after(std::chrono::nanoseconds delay, std::function<void()> task);
  // True when no task waits or runs.
  bool idle() const;
  // The worker's thread while a task waits or runs (none when idle); an empty
  // id while the thread starts or is about to wake from a wait that a new
  // task or the stop ended.
  std::vector<std::thread::id> busy() const;
  // Blocks until no task waits or runs.
  void wait_idle();
  // Runs what is pending now, in its order, and joins the thread.
  void stop();

 private:
  void loop();
  // Whether the worker's wait for `waiting_for_` is over (mu_ held).
  bool wait_ended() const;

  std::mutex stop_mu_;  // one stop at a time
  mutable std::mutex mu_;
  std::condition_variable changed_;
  // By due time, then by the order handed in.
  std::map<std::pair<core::SteadyTime, uint64_t>, std::function<void()>> tasks_;
  uint64_t next_ = 0;
  bool running_task_ = false;
  std::optional<std::pair<core::SteadyTime, uint64_t>> waiting_for_;  // the task the worker sleeps for
  bool stopping_ = false;
  bool thread_started_ = false;
  std::thread::id thread_id_{};
  core::NamedThread thread_;
};

// The pipelines' worker (stopped by expansion_delivery_stop).
DeliveryWorker& delivery_worker();
// The account's or the program's end: see DeliveryWorker::stop.
void expansion_delivery_stop();

}  // namespace quillon::expansion
