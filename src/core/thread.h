// Named threads with a chosen stack size. A thread that cannot be created is an
// error value for the caller, never a crash (the caller decides whether that is
// fatal). Names longer than 15 bytes are cut for the kernel's thread name.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "core/result.h"

namespace quillon::core {

inline constexpr size_t kDefaultThreadStack = 2 * 1024 * 1024;

class NamedThread {
 public:
  NamedThread() = default;
  NamedThread(NamedThread&&) noexcept;
  NamedThread& operator=(NamedThread&&) noexcept;
  ~NamedThread();  // detaches a thread that was neither joined nor detached

  bool joinable() const { return joinable_; }
  void join();
  void detach();
  const std::string& name() const { return name_; }

 private:
  friend Result<NamedThread> spawn_thread(std::string, size_t, std::function<void()>);
  pthread_t tid_{};
  bool joinable_ = false;
  std::string name_;
};

// Starts fn on a new thread named `name` with a stack of `stack_size` bytes.
// The error text is the system's reason.
Result<NamedThread> spawn_thread(std::string name, size_t stack_size, std::function<void()> fn);

// Convenience: starts a detached thread; returns the error when it could not start.
Status spawn_detached(std::string name, std::function<void()> fn,
                      size_t stack_size = kDefaultThreadStack);

// Runs fn(p) for every p in [0, parts): part 0 on this thread, the others on
// threads named `name` (on this thread too, after part 0, where one does not
// start), and returns once every part has run.
void run_parts(size_t parts, const std::string& name, const std::function<void(size_t)>& fn);

// The calling thread's name as the kernel knows it.
std::string current_thread_name();

// While it lives, the calling thread's timed waits end as close to their time
// as the system can, instead of up to the usual 50 us late (the slack the
// system takes to batch wake-ups); the thread's slack is put back at its end.
// For waits whose end starts something a person waits for.
class PreciseTimers {
 public:
  PreciseTimers();
  ~PreciseTimers();
  PreciseTimers(const PreciseTimers&) = delete;
  PreciseTimers& operator=(const PreciseTimers&) = delete;

 private:
  long previous_ = -1;  // the slack before, in ns; -1 when it was not changed
};

}  // namespace quillon::core
