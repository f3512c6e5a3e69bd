// Runs of background work that one stop ends: a run begins under the current
// generation and goes on while that generation is current; stop() moves the
// generation on, wakes the runs' pauses at once and waits until every counted
// run has ended. For the jobs an owner (an account) ends before it goes.
// Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quillon::core {

class StoppableRuns {
 public:
  // Counts a run in and answers the generation it runs under; every begin()
  // is followed by one end().
  uint64_t begin();
  void end();
  // The current generation (a run not counted in goes on while it holds).
  uint64_t generation();
  bool current(uint64_t generation) { return this->generation() == generation; }
  // Waits `d` on core::clock(), less when the generation ends meanwhile;
  // answers whether the generation is still current.
  bool pause(uint64_t generation, std::chrono::nanoseconds d);
  // Ends the generation and waits for the counted runs to end.
  void stop();

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  uint64_t generation_ = 0;
  uint32_t running_ = 0;
};

}  // namespace quillon::core
