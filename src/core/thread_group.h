// A group of short-lived named threads that can be waited for: each thread the
// group starts is joinable and counted while it runs, finished threads are
// joined by the next start (or by wait_idle), and the group's destruction
// joins the rest. Used instead of detached threads, so tests and shutdown can
// ask whether the work is done (idle) and wait for it.
//
// Every thread of the group watches the group's stop signal: request_stop()
// ends their clock sleeps and timed waits at once (core/stop_signal.h), so
// the exit need not wait out a delay; threads started later see it raised.
// Any thread; a thread of the group must not wait for its own group.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/result.h"
#include "core/stop_signal.h"
#include "core/thread.h"

namespace quillon::core {

class ThreadGroup {
 public:
  explicit ThreadGroup(std::string name) : name_(std::move(name)) {}
  ~ThreadGroup();
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  // Starts fn on a thread of the group; the system's reason when it cannot.
  Status spawn(std::function<void()> fn, size_t stack_size = kDefaultThreadStack);
  // The same with the thread's own name instead of the group's.
  Status spawn_named(std::string thread_name, std::function<void()> fn, size_t stack_size = kDefaultThreadStack);
  // True when no thread of the group runs.
  bool idle() const;
  size_t running() const;
  // The threads of the group that run now.
  std::vector<std::thread::id> busy() const;
  // Blocks until no thread of the group runs, then joins the finished ones.
  void wait_idle();
  // The same for at most `limit` of real time (shutdown); true when idle.
  // Threads still running stay in the group and are joined later.
  bool wait_idle_for(std::chrono::milliseconds limit);
  // Raises the group's stop signal (for good: this is the end of its work).
  void request_stop() { stop_.raise(); }
  bool stop_requested() const { return stop_.raised(); }

 private:
  struct Entry {
    NamedThread thread;
    std::thread::id id;
    bool done = false;
  };
  void reap_locked(std::unique_lock<std::mutex>& lk);

  const std::string name_;
  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::list<Entry> threads_;
  size_t running_ = 0;
  StopSignal stop_;
};

}  // namespace quillon::core
