// The worker threads of one loopback server: they run the handlers that may
// block. The pool starts a thread when a task finds none idle (up to a
// bound; further tasks wait their turn) and a thread idle for kWorkerLinger
// ends, so a quiet server keeps no threads. Any thread may post; stop() is
// called once, by the server.
//
// Every thread of every loopback server (its I/O thread and its workers)
// belongs to loopback_threads(): a handler still running when its server
// stops is not cut loose but stays in that group, which shutdown and tests
// wait for.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/thread_group.h"

namespace quillon::net {

inline constexpr std::chrono::seconds kWorkerLinger{30};

core::ThreadGroup& loopback_threads();

class LoopbackWorkers : public std::enable_shared_from_this<LoopbackWorkers> {
 public:
  LoopbackWorkers(std::string name, size_t max_threads);

  // Queues the task. False (the task untouched) when the pool is stopped or
  // no thread exists and none can be started.
  bool post(std::function<void()>& task);
  // Refuses new tasks, drops queued ones, waits until `deadline` for running
  // ones; a thread still running its task ends when the task returns (it
  // stays in loopback_threads()).
  void stop(std::chrono::steady_clock::time_point deadline);

 private:
  void run();

  const std::string name_;
  const size_t max_threads_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  size_t threads_ = 0;  // running
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace quillon::net
