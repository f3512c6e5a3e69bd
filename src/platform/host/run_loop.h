// Host model of a thread's run loop (CFRunLoop), as far as event taps need
// it: a tap added to a run loop has its callbacks run on that thread, inside
// run_loop_run_in_mode. Work for the run loop is queued by the event-posting
// pipeline. Each thread has its own run loop, created on first use.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace quillon::platform::host {

class RunLoop {
 public:
  // Queues work to run inside this run loop; callable from any thread.
  void perform(std::function<void()> work);
  void stop();

 private:
  friend int run_loop_run_in_mode(double, bool);
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stop_ = false;
};

using RunLoopRef = std::shared_ptr<RunLoop>;

// CFRunLoopGetCurrent.
RunLoopRef run_loop_current();

// CFRunLoopRunInMode results.
inline constexpr int kRunLoopFinished = 1;
inline constexpr int kRunLoopStopped = 2;
inline constexpr int kRunLoopTimedOut = 3;
inline constexpr int kRunLoopHandledSource = 4;

// Runs the calling thread's run loop for `seconds` (core::clock() time).
int run_loop_run_in_mode(double seconds, bool return_after_source_handled);

}  // namespace quillon::platform::host
